#include "dupes/report_rendering.hpp"

#include <fmt/format.h>

#include "support/json.hpp"
#include "support/printable_text.hpp"

namespace quorv::dupes {

namespace {

namespace json = support::json;

json::Value member_json(const CloneMember& member) {
    json::Object object;
    object.set("language", member.language);
    object.set("path", member.path);
    object.set("name", member.name);
    object.set("start_line", member.start_line);
    object.set("end_line", member.end_line);
    object.set("tokens", member.tokens);
    object.set("changed", member.changed);
    object.set("forced", member.forced);
    return object;
}

json::Value diff_json(const MemberDiff& diff) {
    json::Array lines;
    for (const DiffLine& line : diff.lines) {
        json::Object object;
        object.set("member", line.member);
        object.set("line", line.line);
        object.set("text", line.text);
        lines.push_back(std::move(object));
    }
    json::Object object;
    object.set("left", diff.left);
    object.set("right", diff.right);
    object.set("identical", diff.identical);
    object.set("lines", std::move(lines));
    object.set("omitted_lines", diff.omitted_lines);
    return object;
}

json::Array serialize_ranked_clusters(const std::vector<CloneCluster>& clusters, std::uint64_t top) {
    json::Array out;
    for (std::size_t i = 0; i < clusters.size() && i < top; ++i) {
        const CloneCluster& cluster = clusters[i];
        json::Object object;
        object.set("rank", static_cast<std::uint64_t>(i + 1));
        object.set("category", cluster.category);
        object.set("similarity_min", cluster.similarity_min);
        object.set("similarity_max", cluster.similarity_max);
        object.set("duplicated_tokens", cluster.duplicated_tokens);
        json::Array members;
        for (const CloneMember& member : cluster.members) members.push_back(member_json(member));
        object.set("members", std::move(members));
        json::Array links;
        for (const ClusterLink& link : cluster_links(cluster)) {
            json::Object entry;
            entry.set("left", link.left);
            entry.set("right", link.right);
            entry.set("similarity", link.similarity);
            entry.set("category", link.category);
            links.push_back(std::move(entry));
        }
        object.set("links", std::move(links));
        if (cluster.diff) object.set("diff", diff_json(*cluster.diff));
        out.push_back(std::move(object));
    }
    return out;
}

std::string render_unit_counts(const std::map<std::string, std::uint64_t>& counts) {
    std::string out;
    for (const auto& [language, count] : counts) {
        if (count == 0) continue;
        out += fmt::format("{}{} {} units", out.empty() ? "" : ", ", language, count);
    }
    return out.empty() ? "no units" : out;
}

std::string location(const CloneMember& member) {
    return fmt::format("{}:{}-{}", support::escape_control_characters(member.path), member.start_line, member.end_line);
}

void render_cluster(std::vector<std::string>& lines, const CloneCluster& cluster, std::size_t rank) {
    const std::string low = fmt::format("{:.2f}", cluster.similarity_min);
    const std::string high = fmt::format("{:.2f}", cluster.similarity_max);
    lines.push_back(fmt::format("{:>3}. {} sim {}, ~{} duplicated tokens, {} members", rank, cluster.category,
                                low == high ? low : low + "-" + high, cluster.duplicated_tokens,
                                cluster.members.size()));
    constexpr std::size_t kShownMembers = 12;
    for (std::size_t i = 0; i < cluster.members.size() && i < kShownMembers; ++i) {
        const CloneMember& member = cluster.members[i];
        lines.push_back(fmt::format("     {} {} ({} tokens){}{}", location(member), member.name, member.tokens,
                                    member.forced ? " [forced]" : "", member.changed ? " [changed]" : ""));
    }
    if (cluster.members.size() > kShownMembers)
        lines.push_back(fmt::format("     ... {} more members (see --json)", cluster.members.size() - kShownMembers));
    if (!cluster.diff) return;
    const MemberDiff& diff = *cluster.diff;
    lines.push_back(fmt::format("     diff {} vs {}{}", location(cluster.members.at(diff.left)),
                                location(cluster.members.at(diff.right)),
                                diff.identical ? ": no differing lines" : ""));
    for (const DiffLine& line : diff.lines)
        lines.push_back(fmt::format("       {} {}: {}", line.member == diff.left ? "-" : "+", line.line, line.text));
    if (diff.omitted_lines > 0) lines.push_back(fmt::format("       ... {} more differing lines", diff.omitted_lines));
}

}  // namespace

support::Result<std::string> render_dupes_json(const DupesReport& report, std::uint64_t top) {
    json::Object counts;
    for (const auto& [language, count] : report.unit_counts) counts.set(language, count);
    json::Object document;
    document.set("command", "dupes");
    document.set("advisory", true);
    document.set("since", report.since ? json::Value(*report.since) : json::Value(nullptr));
    document.set("unit_counts", std::move(counts));
    document.set("allowlisted_pairs", report.allowlisted_pairs);
    document.set("contract_exempt_members", report.contract_exempt_members);
    document.set("total_clusters", static_cast<std::uint64_t>(report.clusters.size()));
    document.set("clusters", serialize_ranked_clusters(report.clusters, top));
    return json::write_indented(document) + "\n";
}

std::string render_dupes_text(const DupesReport& report, std::uint64_t top) {
    const std::size_t count = report.clusters.size();
    std::vector<std::string> lines;
    lines.push_back(fmt::format(
        "quorv dupes: {} duplicated-code cluster{}{} (advisory; duplicated-code findings to review, not quorv check "
        "failures)",
        count, count == 1 ? "" : "s", report.since ? " changed since " + *report.since : ""));
    lines.push_back(fmt::format("analysed {}; {} allowlisted pairs hidden; {} contract-exempt members hidden",
                                render_unit_counts(report.unit_counts), report.allowlisted_pairs,
                                report.contract_exempt_members));
    for (std::size_t i = 0; i < count && i < top; ++i) render_cluster(lines, report.clusters[i], i + 1);
    if (count > 0 && top < count) lines.push_back(fmt::format("... {} more clusters (use --top)", count - top));
    if (count == 0) lines.push_back("no duplicated code found");
    std::string out;
    for (const std::string& line : lines) out += line + "\n";
    return out;
}

}  // namespace quorv::dupes

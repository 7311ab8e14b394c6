#include "dupes/report_rendering.hpp"

#include <fmt/format.h>

#include "support/json.hpp"
#include "support/json_record_table.hpp"
#include "support/printable_text.hpp"

namespace quorv::dupes {

namespace {

namespace json = support::json;

constexpr json::FieldRow<CloneMember> member_fields[] = {
    json::field<&CloneMember::language>("language"), json::field<&CloneMember::path>("path"),
    json::field<&CloneMember::name>("name"),         json::field<&CloneMember::start_line>("start_line"),
    json::field<&CloneMember::end_line>("end_line"), json::field<&CloneMember::tokens>("tokens"),
    json::field<&CloneMember::changed>("changed"),   json::field<&CloneMember::forced>("forced"),
};
constexpr auto member_table = json::record_table({"struct CloneMember"}, member_fields);

constexpr json::FieldRow<DiffLine> diff_line_fields[] = {
    json::field<&DiffLine::member>("member"),
    json::field<&DiffLine::line>("line"),
    json::field<&DiffLine::text>("text"),
};
constexpr auto diff_line_table = json::record_table({"struct DiffLine"}, diff_line_fields);

constexpr json::FieldRow<MemberDiff> diff_fields[] = {
    json::field<&MemberDiff::left>("left"),
    json::field<&MemberDiff::right>("right"),
    json::field<&MemberDiff::identical>("identical"),
    json::field<&MemberDiff::lines, json::ListKind<json::RecordKind<diff_line_table>>>("lines"),
    json::field<&MemberDiff::omitted_lines>("omitted_lines"),
};
constexpr auto diff_table = json::record_table({"struct MemberDiff"}, diff_fields);

constexpr json::FieldRow<ClusterLink> link_fields[] = {
    json::field<&ClusterLink::left>("left"),
    json::field<&ClusterLink::right>("right"),
    json::field<&ClusterLink::similarity>("similarity"),
    json::field<&ClusterLink::category>("category"),
};
constexpr auto link_table = json::record_table({"struct ClusterLink"}, link_fields);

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
        object.set("members", json::ListKind<json::RecordKind<member_table>>::value(cluster.members));
        object.set("links", json::ListKind<json::RecordKind<link_table>>::value(cluster_links(cluster)));
        if (cluster.diff) object.set("diff", json::record_value(diff_table, *cluster.diff));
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

/*
 * Renders a finished report either as indented JSON or as plain text lines. The JSON side is
 * declarative: constant field tables describe the records, and the nested ones are plugged into
 * the tables of their parents. Two small wrappers, ShownReport and RankedCluster, add the values
 * the report lacks, namely the cluster limit and the rank. The text side builds a list of lines
 * and joins them at the end. Both show clusters in the order the report holds them and number them
 * from 1.
 */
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
// Each nested table is a template argument of its parent's rows, so it must be a constant declared
// before them.
constexpr auto member_table = json::record_table(member_fields);

constexpr json::FieldRow<DiffLine> diff_line_fields[] = {
    json::field<&DiffLine::member>("member"),
    json::field<&DiffLine::line>("line"),
    json::field<&DiffLine::text>("text"),
};
constexpr auto diff_line_table = json::record_table(diff_line_fields);

constexpr json::FieldRow<MemberDiff> diff_fields[] = {
    json::field<&MemberDiff::left>("left"),
    json::field<&MemberDiff::right>("right"),
    json::field<&MemberDiff::identical>("identical"),
    json::field<&MemberDiff::lines, json::ListKind<json::RecordKind<diff_line_table>>>("lines"),
    json::field<&MemberDiff::omitted_lines>("omitted_lines"),
};
constexpr auto diff_table = json::record_table(diff_fields);

constexpr json::FieldRow<ClusterLink> link_fields[] = {
    json::field<&ClusterLink::left>("left"),
    json::field<&ClusterLink::right>("right"),
    json::field<&ClusterLink::similarity>("similarity"),
    json::field<&ClusterLink::category>("category"),
};
constexpr auto link_table = json::record_table(link_fields);

// A cluster with its place in the ranking.
struct RankedCluster {
    // The rank is the position in the report plus one. The cluster is held by reference, so this
    // wrapper must not outlive the report.
    std::uint64_t rank;
    const CloneCluster& cluster;
};

// Makes one getter function per field from a member pointer, so a table row can reach through the
// wrapper to the cluster. It returns a reference and copies nothing.
template <auto Member>
const auto& cluster_member(const RankedCluster& ranked) {
    return ranked.cluster.*Member;
}

// The links are worked out from the cluster at rendering time, and for JSON alone; the text output
// does not show them.
std::vector<ClusterLink> ranked_cluster_links(const RankedCluster& ranked) { return cluster_links(ranked.cluster); }

using json::Presence;

// The diff is left out when there is none.
constexpr json::FieldRow<RankedCluster> cluster_fields[] = {
    json::field<&RankedCluster::rank>("rank"),
    json::computed<RankedCluster, cluster_member<&CloneCluster::category>>("category"),
    json::computed<RankedCluster, cluster_member<&CloneCluster::similarity_min>>("similarity_min"),
    json::computed<RankedCluster, cluster_member<&CloneCluster::similarity_max>>("similarity_max"),
    json::computed<RankedCluster, cluster_member<&CloneCluster::duplicated_tokens>>("duplicated_tokens"),
    json::computed<RankedCluster, cluster_member<&CloneCluster::members>,
                   json::ListKind<json::RecordKind<member_table>>>("members"),
    json::computed<RankedCluster, ranked_cluster_links, json::ListKind<json::RecordKind<link_table>>>("links"),
    json::computed<RankedCluster, cluster_member<&CloneCluster::diff>,
                   json::OptionalKind<json::RecordKind<diff_table>>>("diff", Presence::LeftOutWhenAbsent),
};
constexpr auto cluster_table = json::record_table(cluster_fields);

// The report with the number of clusters it shows.
struct ShownReport {
    // Held by reference like the cluster above: use it while the report is alive.
    const DupesReport& report;
    std::uint64_t top;
};

// This and the next getter are constants, but they take the wrapper so that they fit the table
// like the other computed fields.
std::string_view dupes_command(const ShownReport&) { return "dupes"; }
bool advisory(const ShownReport&) { return true; }

template <auto Member>
const auto& report_member(const ShownReport& shown) {
    return shown.report.*Member;
}

// Languages with a count of zero are written too, unlike in the text output, which skips them. The
// map gives them in ascending order.
json::Value unit_counts(const ShownReport& shown) {
    json::Object counts;
    for (const auto& [language, count] : shown.report.unit_counts) counts.set(language, count);
    return counts;
}

// Counts every cluster, not just those shown, so a reader can tell that the list was cut: with 30
// clusters and a `top` of 10 this is 30 while ten are listed.
std::uint64_t total_clusters(const ShownReport& shown) { return shown.report.clusters.size(); }

json::Value ranked_clusters(const ShownReport& shown) {
    const std::vector<CloneCluster>& clusters = shown.report.clusters;
    json::Array out;
    // Both bounds are needed, since `top` may exceed the number of clusters. The rank is i + 1, so
    // the first cluster gets 1, as in the text output.
    for (std::size_t i = 0; i < clusters.size() && i < shown.top; ++i)
        out.push_back(json::record_value(cluster_table, RankedCluster{i + 1, clusters[i]}));
    return out;
}

constexpr json::FieldRow<ShownReport> report_fields[] = {
    json::computed<ShownReport, dupes_command>("command"),
    json::computed<ShownReport, advisory>("advisory"),
    json::computed<ShownReport, report_member<&DupesReport::since>>("since"),
    json::computed<ShownReport, unit_counts>("unit_counts"),
    json::computed<ShownReport, report_member<&DupesReport::allowlisted_pairs>>("allowlisted_pairs"),
    json::computed<ShownReport, report_member<&DupesReport::contract_exempt_members>>("contract_exempt_members"),
    json::computed<ShownReport, total_clusters>("total_clusters"),
    json::computed<ShownReport, ranked_clusters>("clusters"),
};
constexpr auto report_table = json::record_table(report_fields);

std::string render_unit_counts(const std::map<std::string, std::uint64_t>& counts) {
    std::string out;
    for (const auto& [language, count] : counts) {
        if (count == 0) continue;
        // An empty `out` means no entry was written yet, so skipped languages leave no stray
        // comma: cpp 3, python 0, rust 5 gives "cpp 3 units, rust 5 units".
        out += fmt::format("{}{} {} units", out.empty() ? "" : ", ", language, count);
    }
    // Reached with an empty text when there are no languages or when all counts are zero.
    return out.empty() ? "no units" : out;
}

// Gives for example "src/a.cpp:10-42". The path is escaped so that a control character in a file
// name, such as a newline, cannot break up the line.
std::string location(const CloneMember& member) {
    return fmt::format("{}:{}-{}", support::escape_control_characters(member.path), member.start_line, member.end_line);
}

void render_cluster(std::vector<std::string>& lines, const CloneCluster& cluster, std::size_t rank) {
    // The bounds are compared as rounded text, not as numbers: 0.912 and 0.914 both become "0.91"
    // and are shown once, while 0.85 and 0.97 become "0.85-0.97".
    const std::string low = fmt::format("{:.2f}", cluster.similarity_min);
    const std::string high = fmt::format("{:.2f}", cluster.similarity_max);
    lines.push_back(fmt::format("{:>3}. {} sim {}, ~{} duplicated tokens, {} members", rank, cluster.category,
                                low == high ? low : low + "-" + high, cluster.duplicated_tokens,
                                cluster.members.size()));
    // This limit applies to the text alone; the JSON lists every member, which is why the closing
    // line points there.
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
    // The diff stores positions in the member list, and at() throws if one is out of range. The
    // two sides are named here because the lines below carry just a sign.
    lines.push_back(fmt::format("     diff {} vs {}{}", location(cluster.members.at(diff.left)),
                                location(cluster.members.at(diff.right)),
                                diff.identical ? ": no differing lines" : ""));
    for (const DiffLine& line : diff.lines)
        lines.push_back(fmt::format("       {} {}: {}", line.member == diff.left ? "-" : "+", line.line, line.text));
    if (diff.omitted_lines > 0) lines.push_back(fmt::format("       ... {} more differing lines", diff.omitted_lines));
}

}  // namespace

support::Result<std::string> render_dupes_json(const DupesReport& report, std::uint64_t top) {
    // The temporary wrapper lives until the end of this full expression, long enough for the table
    // to read through its references. The newline ends the output as a text file would.
    return json::write_indented(json::record_value(report_table, ShownReport{report, top})) + "\n";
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
    // `top < count` also keeps the unsigned subtraction from wrapping. A `top` of 0 with five
    // clusters lists none and says that 5 more exist.
    if (count > 0 && top < count) lines.push_back(fmt::format("... {} more clusters (use --top)", count - top));
    if (count == 0) lines.push_back("no duplicated code found");
    std::string out;
    for (const std::string& line : lines) out += line + "\n";
    return out;
}

}  // namespace quorv::dupes

/*
 * Writes the facts of one file as JSON arrays, appended directly to the writer's text. The list
 * writers, except the one for re-exports, pair a member pointer into `WebModuleFacts` with a field
 * table. `write_fact_list` joins each fact with its file as an `InFile`, because rows need the
 * path and resolved imports, which they take from the file. `write_concatenated` then runs over
 * the sets and places the brackets and commas. Re-exports are bare spans and go through it without
 * a table.
 */
#include "web_rules/project/web_fact_lists.hpp"

namespace quorv::web_rules {

namespace json = support::json;
using json::TextWriter;
using namespace quorv::web;

namespace {

// One record of a fact set with the file it stands in.
template <class Fact>
struct InFile {
    // Both members are references. An `InFile` is made for a single `record` call and must not be
    // kept.
    const Fact& fact;
    const FileFactSets& file;
};

// Works for any fact type with a `location` member. As a plain function template it can stand
// directly in a table row, and the path comes from the file rather than from the fact.
template <class Fact>
void write_location_of(TextWriter& writer, const InFile<Fact>& record) {
    write_web_location(writer, record.file.path, record.fact.location);
}

// Exists so that a span and its path can be written by one table; it borrows both for the duration
// of the call.
struct Location {
    std::string_view path;
    const SourceLocation& span;
};

constexpr auto kLocationFields = json::record_table<Location>({
    {"path", [](TextWriter& w, const Location& r) { w.value(r.path); }},
    {"line", [](TextWriter& w, const Location& r) { w.value(r.span.line); }},
    {"column", [](TextWriter& w, const Location& r) { w.value(r.span.column); }},
});

// Bindings need nothing from the file, so their table reads the plain fact instead of an `InFile`.
constexpr auto kImportBindingFields = json::record_table<WebImportBinding>({
    {"local_name", [](TextWriter& w, const WebImportBinding& r) { w.value(r.local_name); }},
    {"imported_name", [](TextWriter& w, const WebImportBinding& r) { w.value(r.imported_name); }},
});

using Import = InFile<WebImportFact>;
constexpr auto kImportFields = json::record_table<Import>({
    {"specifier", [](TextWriter& w, const Import& r) { w.value(r.fact.specifier); }},
    {"bindings",
     [](TextWriter& w, const Import& r) {
         w.array(r.fact.bindings,
                 [](TextWriter& out, const WebImportBinding& binding) { out.record(binding, kImportBindingFields); });
     }},
    {"type_only", [](TextWriter& w, const Import& r) { w.value(r.fact.type_only); }},
    {"namespace", [](TextWriter& w, const Import& r) { w.value(r.fact.namespace_); }},
    {"target_path",
     [](TextWriter& w, const Import& r) {
         // The lookup is by the specifier's text, so two imports of the same specifier in one file
         // get the same target. A specifier missing from the table is written as null here; one
         // that is present hands its optional to the writer.
         const auto target = r.file.resolved.find(r.fact.specifier);
         if (target == r.file.resolved.end())
             w.null();
         else
             w.value(target->second);
     }},
    {"location", write_location_of<WebImportFact>},
});

using Function = InFile<WebFunctionFact>;
// Rows hand the members on unchanged. A value that has to be computed belongs where the facts are
// filled, or in its row as "kind" does in `kModelFields`.
constexpr auto kFunctionFields = json::record_table<Function>({
    {"name", [](TextWriter& w, const Function& r) { w.value(r.fact.name); }},
    {"qualified_name", [](TextWriter& w, const Function& r) { w.value(r.fact.qualified_name); }},
    {"exported", [](TextWriter& w, const Function& r) { w.value(r.fact.exported); }},
    {"export_owner", [](TextWriter& w, const Function& r) { w.value(r.fact.export_owner); }},
    {"parameter_count", [](TextWriter& w, const Function& r) { w.value(r.fact.parameter_count); }},
    {"parameters_annotated", [](TextWriter& w, const Function& r) { w.value(r.fact.parameters_annotated); }},
    {"return_type", [](TextWriter& w, const Function& r) { w.value(r.fact.return_type); }},
    {"statement_count", [](TextWriter& w, const Function& r) { w.value(r.fact.statement_count); }},
    {"distinct_call_count", [](TextWriter& w, const Function& r) { w.value(r.fact.distinct_call_count); }},
    {"local_count", [](TextWriter& w, const Function& r) { w.value(r.fact.local_count); }},
    {"location", write_location_of<WebFunctionFact>},
});

using Class = InFile<WebClassFact>;
constexpr auto kClassFields = json::record_table<Class>({
    {"name", [](TextWriter& w, const Class& r) { w.value(r.fact.name); }},
    {"exported", [](TextWriter& w, const Class& r) { w.value(r.fact.exported); }},
    {"error_class", [](TextWriter& w, const Class& r) { w.value(r.fact.error_class); }},
    {"location", write_location_of<WebClassFact>},
});

using Model = InFile<WebModelFact>;
// "kind" is the only row here that converts its value: it writes the kind's name and not the value
// itself.
constexpr auto kModelFields = json::record_table<Model>({
    {"name", [](TextWriter& w, const Model& r) { w.value(r.fact.name); }},
    {"kind", [](TextWriter& w, const Model& r) { w.value(web_model_kind_name(r.fact.kind)); }},
    {"exported", [](TextWriter& w, const Model& r) { w.value(r.fact.exported); }},
    {"readonly_properties", [](TextWriter& w, const Model& r) { w.value(r.fact.readonly_properties); }},
    {"readonly_shape", [](TextWriter& w, const Model& r) { w.value(r.fact.readonly_shape); }},
    {"property_names", [](TextWriter& w, const Model& r) { w.value(r.fact.property_names); }},
    {"location", write_location_of<WebModelFact>},
});

using Binding = InFile<WebBindingFact>;
constexpr auto kBindingFields = json::record_table<Binding>({
    {"name", [](TextWriter& w, const Binding& r) { w.value(r.fact.name); }},
    {"initializer_call", [](TextWriter& w, const Binding& r) { w.value(r.fact.initializer_call); }},
    {"location", write_location_of<WebBindingFact>},
});

using Call = InFile<WebCallFact>;
constexpr auto kCallFields = json::record_table<Call>({
    {"name", [](TextWriter& w, const Call& r) { w.value(r.fact.name); }},
    {"function_name", [](TextWriter& w, const Call& r) { w.value(r.fact.function_name); }},
    {"ancestor_calls", [](TextWriter& w, const Call& r) { w.value(r.fact.ancestor_calls); }},
    {"function_argument", [](TextWriter& w, const Call& r) { w.value(r.fact.function_argument); }},
    {"returned_cleanup", [](TextWriter& w, const Call& r) { w.value(r.fact.returned_cleanup); }},
    {"location", write_location_of<WebCallFact>},
});

using Resource = InFile<WebResourceFact>;
constexpr auto kResourceFields = json::record_table<Resource>({
    {"family", [](TextWriter& w, const Resource& r) { w.value(r.fact.family); }},
    {"binding_name", [](TextWriter& w, const Resource& r) { w.value(r.fact.binding_name); }},
    {"ancestor_calls", [](TextWriter& w, const Resource& r) { w.value(r.fact.ancestor_calls); }},
    {"location", write_location_of<WebResourceFact>},
});

// One array over every fact set: `list` names the record list of a set.
template <class Record, class Write>
void write_concatenated(TextWriter& writer, const FileFactSets& file, std::vector<Record> WebModuleFacts::*list,
                        Write write) {
    // Brackets and commas are added to the writer's own text, between the elements that `write`
    // adds through the same writer. The two must alternate strictly, so `write` has to produce
    // exactly one JSON value per call.
    std::string& out = writer.out();
    out += '[';
    // Declared outside both loops so that the comma rule spans the sets. Sets with 2, 0 and 1
    // records give `[a,b,c]`; a flag reset for each set would leave out the comma before `c`.
    // Without records the result is `[]`.
    bool first = true;
    for (const WebModuleFacts* facts : file.sets)
        for (const Record& record : facts->*list) {
            if (!first) out += ',';
            first = false;
            write(writer, record);
        }
    out += ']';
}

// `Fact` is deduced from both the member pointer and the table, so pairing a list with the table
// of another fact type does not compile.
template <class Fact, std::size_t N>
void write_fact_list(TextWriter& writer, const FileFactSets& file, std::vector<Fact> WebModuleFacts::*list,
                     const json::RecordTable<InFile<Fact>, N>& table) {
    // Capturing by reference is enough because `write_concatenated` calls the lambda before it
    // returns and does not store it.
    write_concatenated(writer, file, list, [&](TextWriter& out, const Fact& fact) {
        out.record(InFile<Fact>{fact, file}, table);
    });
}

}  // namespace

// Assignment, not plain insertion, lets the last pair win even when it holds no target: "./a" with
// "src/a.ts" followed by "./a" with none ends as none.
ResolvedImportTable resolved_import_table(const std::vector<web::ResolvedImport>& imports) {
    ResolvedImportTable table;
    for (const web::ResolvedImport& import : imports) table.insert_or_assign(import.specifier, import.resolved);
    return table;
}

// Serves both the "location" row of the tables and callers that hold only a path and a span, such
// as the re-export list.
void write_web_location(TextWriter& writer, std::string_view path, const SourceLocation& span) {
    writer.record(Location{path, span}, kLocationFields);
}

// The only list whose rows read `file.resolved`; the others use just the path and the fact.
void write_web_imports(TextWriter& writer, const FileFactSets& file) {
    write_fact_list(writer, file, &WebModuleFacts::imports, kImportFields);
}

void write_web_functions(TextWriter& writer, const FileFactSets& file) {
    write_fact_list(writer, file, &WebModuleFacts::functions, kFunctionFields);
}

void write_web_classes(TextWriter& writer, const FileFactSets& file) {
    write_fact_list(writer, file, &WebModuleFacts::classes, kClassFields);
}

void write_web_models(TextWriter& writer, const FileFactSets& file) {
    write_fact_list(writer, file, &WebModuleFacts::models, kModelFields);
}

// Bindings of all sets land in one array without a mark of their set. For a component with two
// scripts, those of the first script come first, and only the location tells them apart.
void write_web_bindings(TextWriter& writer, const FileFactSets& file) {
    write_fact_list(writer, file, &WebModuleFacts::bindings, kBindingFields);
}

void write_web_calls(TextWriter& writer, const FileFactSets& file) {
    write_fact_list(writer, file, &WebModuleFacts::calls, kCallFields);
}

void write_web_resources(TextWriter& writer, const FileFactSets& file) {
    write_fact_list(writer, file, &WebModuleFacts::resources, kResourceFields);
}

// The elements are the locations themselves, `{path, line, column}`, not records with a "location"
// key as in the other lists.
void write_web_re_exports(TextWriter& writer, const FileFactSets& file) {
    write_concatenated(writer, file, &WebModuleFacts::re_exports,
                       [&](TextWriter& out, const SourceLocation& span) { write_web_location(out, file.path, span); });
}

}  // namespace quorv::web_rules

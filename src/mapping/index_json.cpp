/*
 * Writes the project index and its parts as JSON and reads them back. Writers append to the
 * caller's string, and the failure raised here is a path that is not valid UTF-8. Readers drive
 * one cursor through records, each described by a table of field names and a mask of the required
 * ones, so the two halves must agree on names and shapes. Neighbouring definitions often carry the
 * same import view, and both directions keep the last one to spare repeated work. A file record
 * can also be read with its function syntax left as slices of the text, to be parsed later under
 * the depth that remained at that place.
 */
#include "mapping/index_json.hpp"

#include <array>
#include <vector>

#include "support/json.hpp"
#include "support/json_field_reads.hpp"
#include "support/json_fields.hpp"
#include "support/json_record.hpp"
#include "support/unicode.hpp"

namespace quorv::mapping {

namespace json = support::json;
using json::Cursor;
using json::ObjectWriter;
using json::read_flag;
using json::read_optional_text;
using json::read_text;
using json::read_texts;
using json::read_u32;
using support::Result;
using support::Status;

namespace {

// Written where a definition holds no summary or views: never after extraction.
const FunctionSyntax empty_syntax;
const ModuleImports no_imports;

// ---- writing ----------------------------------------------------------------

void write_string(std::string& out, std::string_view text) { json::append_string_literal(out, text); }

void write_optional_expression(std::string& out, const std::optional<MappingExpression>& expression) {
    if (expression)
        write_mapping_expression_json(*expression, out);
    else
        out += "null";
}

// `write` is called with the item first and the output second, the order of the public writers
// below, so those can be passed by name.
template <class T, class Write>
void write_array(std::string& out, const std::vector<T>& items, Write&& write) {
    out += '[';
    for (std::size_t index = 0; index < items.size(); ++index) {
        if (index > 0) out += ',';
        write(items[index], out);
    }
    out += ']';
}

template <class T, class Write>
Status write_map(std::string& out, const TextMap<T>& map, Write&& write) {
    out += '{';
    bool first = true;
    for (const auto& [key, value] : map) {
        if (!first) out += ',';
        first = false;
        write_string(out, key);
        out += ':';
        // Chosen at compile time by what `write` returns. A void writer cannot fail, so a map
        // written with one always succeeds and its callers drop the status.
        if constexpr (std::is_void_v<decltype(write(value, out))>) {
            write(value, out);
        } else {
            // Stops in the middle of the object and leaves the text written so far in `out`, which
            // is then not valid JSON. A caller has to discard it on failure.
            if (auto written = write(value, out); !written) return written;
        }
    }
    out += '}';
    return {};
}

void write_string_set(std::string& out, const TextSet& set) {
    out += '[';
    bool first = true;
    for (const std::string& item : set) {
        if (!first) out += ',';
        first = false;
        write_string(out, item);
    }
    out += ']';
}

Status write_path(std::string& out, const std::filesystem::path& path) {
    // Takes the path's native bytes, which need not be UTF-8 although JSON text must be. The test
    // comes before the write, so a refused path adds nothing of its own, but the member name in
    // front of it is already in `out`.
    const std::string& text = path.native();
    if (!support::unicode::is_valid_utf8(text)) return support::fail("path contains invalid UTF-8 characters");
    write_string(out, text);
    return {};
}

void write_class_reference_map(std::string& out, const TextMap<ClassReference>& map) {
    (void)write_map(out, map, [](const ClassReference& reference, std::string& text) {
        write_class_reference_json(reference, text);
    });
}

// The definitions of one file share their import views: written once, the
// text is repeated.
class ImportsWriter {
public:
    void write(const std::shared_ptr<const ModuleImports>& imports, std::string& out) {
        // Compares pointers, not contents: two equal views held by different objects are each
        // formatted. The null test is needed because `last_` also starts as null, and a first
        // definition without imports would otherwise match it and append an empty text instead of
        // an empty view.
        if (imports == nullptr || imports != last_) {
            last_ = imports;
            text_.clear();
            write_module_imports_json(imports ? *imports : no_imports, text_);
        }
        out += text_;
    }

private:
    // Held as an owner, not as a bare address: the last view cannot be freed and its address given
    // to another one while it is still compared against.
    std::shared_ptr<const ModuleImports> last_;
    std::string text_;
};

Status write_function_definition(const FunctionDefinition& function, ImportsWriter& imports, std::string& out) {
    ObjectWriter object(out);
    json::write_string_field(object, "module_name", function.module_name);
    json::write_string_field(object, "name", function.name);
    // The error is passed up before the object is closed, so `out` ends inside this definition.
    if (auto written = write_path(object.member("path"), function.path); !written) return written;
    write_function_syntax_json(function.syntax ? *function.syntax : empty_syntax, object.member("syntax"));
    imports.write(function.imports, object.member("imports"));
    json::write_optional_string_field(object, "owning_class", function.owning_class);
    object.close();
    return {};
}

// ---- reading ----------------------------------------------------------------

template <std::size_t N>
json::RecordShape shape(std::string_view expecting, std::string_view length_text,
                        const std::array<std::string_view, N>& fields, std::uint64_t required) {
    // Bit i of `required` stands for `fields[i]`, counted from the lowest bit. For an expression,
    // 0b00111 demands `kind`, `spelling` and `parts` and lets `child` and `string_value` be
    // absent. A new field therefore needs its name in the table, its bit in the mask, a new count
    // in the length text and a case in the switch.
    return json::RecordShape{expecting, length_text, fields, required, N, false};
}

Status read_text_set(Cursor& cursor, TextSet& out) {
    out.clear();
    return json::read_list(cursor, [&]() -> Status {
        // A text that occurs twice in the list is stored once and is no error.
        std::string text;
        if (auto read = read_text(cursor, text); !read) return read;
        out.insert(std::move(text));
        return {};
    });
}

template <class T, class ReadValue>
Status read_map(Cursor& cursor, TextMap<T>& out, ReadValue&& read_value) {
    out.clear();
    auto token = cursor.peek();
    if (!token) return std::unexpected(token.error());
    // The token is checked before the object is opened, so that another kind of value is reported
    // as a missing map.
    if (*token != json::Token::Object) return cursor.invalid_type("a map");
    if (auto opened = cursor.begin_object(); !opened) return opened;
    while (true) {
        auto key = cursor.next_key();
        if (!key) return std::unexpected(key.error());
        // No key means the closing brace was reached, which is the normal way out of the loop. An
        // empty map returns here on the first round.
        if (!*key) return {};
        // A fresh value for each entry, so nothing from the entry before can remain in a field
        // that this one leaves out.
        T value{};
        if (auto read = read_value(value); !read) return read;
        // A repeated key: the later entry wins.
        out.insert_or_assign(std::move(**key), std::move(value));
    }
}

Status read_pair(Cursor& cursor, std::pair<std::string, std::string>& out) {
    std::vector<std::string> texts;
    if (auto read = read_texts(cursor, texts); !read) return read;
    // A pair is stored as a list, so its length has to be checked by hand: `["pkg"]` fails with
    // length 1, and three texts fail with length 3.
    if (texts.size() != 2) return cursor.error(json::invalid_length(texts.size(), "a pair of strings"));
    out = {std::move(texts[0]), std::move(texts[1])};
    return {};
}

// Declared ahead because the two readers call each other: an expression holds an optional child,
// which is again an expression.
Status read_expression_into(Cursor& cursor, MappingExpression& out);

Status read_optional_expression(Cursor& cursor, std::optional<MappingExpression>& out) {
    auto null = cursor.skip_null();
    if (!null) return std::unexpected(null.error());
    if (*null) {
        out.reset();
        return {};
    }
    // Read into a local first, so `out` keeps its old value when the read fails and is replaced as
    // a whole when it succeeds.
    MappingExpression expression;
    if (auto read = read_expression_into(cursor, expression); !read) return read;
    out = std::move(expression);
    return {};
}

Status read_expression_into(Cursor& cursor, MappingExpression& out) {
    static constexpr std::array<std::string_view, 5> fields = {"kind", "spelling", "parts", "child", "string_value"};
    return json::read_record(
        cursor, shape("struct MappingExpression", "struct MappingExpression with 5 elements", fields, 0b00111),
        [&](std::size_t field) -> Status {
            switch (field) {
                case 0: {
                    std::string name;
                    if (auto read = read_text(cursor, name); !read) return read;
                    // A name that stands for no known kind is an error at this point of the text,
                    // and the record is not read on with a default kind.
                    auto kind = expression_kind_from_name(name);
                    if (!kind)
                        return cursor.error(json::invalid_value(json::describe_string(name), "an expression kind"));
                    out.kind = *kind;
                    return {};
                }
                case 1: return read_text(cursor, out.spelling);
                case 2: return read_texts(cursor, out.parts);
                case 3: {
                    std::optional<MappingExpression> child;
                    if (auto read = read_optional_expression(cursor, child); !read) return read;
                    // An absent child and a written null both end as a null pointer: the field is
                    // not required, and a null resets the local. A present child moves to the
                    // heap, since an expression cannot contain itself by value.
                    out.child = child ? std::make_unique<MappingExpression>(std::move(*child)) : nullptr;
                    return {};
                }
                // The default case serves the last field of the table, here and in the record
                // readers below. A field added at the end would fall into it unless the present
                // last one gets a case of its own.
                default: return read_optional_text(cursor, out.string_value);
            }
        });
}

Status read_parameter(Cursor& cursor, MappingParameter& out) {
    static constexpr std::array<std::string_view, 2> fields = {"name", "annotation"};
    // The mask 0b01 requires only the name, so a parameter without an annotation may omit the
    // field or give null.
    return json::read_record(cursor,
                             shape("struct MappingParameter", "struct MappingParameter with 2 elements", fields, 0b01),
                             [&](std::size_t field) -> Status {
                                 if (field == 0) return read_text(cursor, out.name);
                                 return read_optional_expression(cursor, out.annotation);
                             });
}

Status read_call(Cursor& cursor, MappingCall& out) {
    static constexpr std::array<std::string_view, 2> fields = {"callee", "line"};
    return json::read_record(cursor, shape("struct MappingCall", "struct MappingCall with 2 elements", fields, 0b11),
                             [&](std::size_t field) -> Status {
                                 if (field == 0) return read_expression_into(cursor, out.callee);
                                 return read_u32(cursor, out.line);
                             });
}

template <class T, class ReadElement>
Status read_records(Cursor& cursor, std::vector<T>& out, ReadElement&& read_element) {
    out.clear();
    return json::read_list(cursor, [&]() -> Status {
        // Each element is built on its own and appended once it has been read in full, so the list
        // holds no half-read element after a failure.
        T element{};
        if (auto read = read_element(cursor, element); !read) return read;
        out.push_back(std::move(element));
        return {};
    });
}

Status read_statement(Cursor& cursor, MappingStatement& out) {
    static constexpr std::array<std::string_view, 6> fields = {"control_flow",       "assigned_names", "binding_name",
                                                               "binding_annotation", "binding_value",  "calls"};
    // The mask 0b100011 sets bits 0, 1 and 5: `control_flow`, `assigned_names` and `calls` must be
    // there, and the three binding fields may be missing.
    return json::read_record(
        cursor, shape("struct MappingStatement", "struct MappingStatement with 6 elements", fields, 0b100011),
        [&](std::size_t field) -> Status {
            switch (field) {
                case 0: return read_flag(cursor, out.control_flow);
                case 1: return read_text_set(cursor, out.assigned_names);
                case 2: return read_optional_text(cursor, out.binding_name);
                case 3: return read_optional_expression(cursor, out.binding_annotation);
                case 4: return read_optional_expression(cursor, out.binding_value);
                default: return read_records(cursor, out.calls, read_call);
            }
        });
}

Status read_syntax(Cursor& cursor, FunctionSyntax& out) {
    static constexpr std::array<std::string_view, 4> fields = {"line", "parameters", "returns", "statements"};
    // The mask 0b1011 leaves out bit 2, so `returns` is the one field that may be absent.
    return json::read_record(cursor,
                             shape("struct FunctionSyntax", "struct FunctionSyntax with 4 elements", fields, 0b1011),
                             [&](std::size_t field) -> Status {
                                 switch (field) {
                                     case 0: return read_u32(cursor, out.line);
                                     case 1: return read_records(cursor, out.parameters, read_parameter);
                                     case 2: return read_optional_expression(cursor, out.returns);
                                     default: return read_records(cursor, out.statements, read_statement);
                                 }
                             });
}

Status read_import_view(Cursor& cursor, ImportView& out) {
    static constexpr std::array<std::string_view, 2> fields = {"symbols", "modules"};
    return json::read_record(
        cursor, shape("struct ImportView", "struct ImportView with 2 elements", fields, 0b11),
        [&](std::size_t field) -> Status {
            if (field == 0) {
                // Each symbol maps a local name to a pair of module and original name, so `from
                // pkg import Repo as R` is held as `R` with `["pkg","Repo"]`.
                return read_map(cursor, out.symbols,
                                [&](std::pair<std::string, std::string>& pair) { return read_pair(cursor, pair); });
            }
            return read_map(cursor, out.modules, [&](std::string& text) { return read_text(cursor, text); });
        });
}

Status read_module_imports(Cursor& cursor, ModuleImports& out) {
    static constexpr std::array<std::string_view, 2> fields = {"runtime", "annotation"};
    return json::read_record(cursor,
                             shape("struct ModuleImports", "struct ModuleImports with 2 elements", fields, 0b11),
                             [&](std::size_t field) -> Status {
                                 return read_import_view(cursor, field == 0 ? out.runtime : out.annotation);
                             });
}

Status read_class_reference(Cursor& cursor, ClassReference& out) {
    static constexpr std::array<std::string_view, 2> fields = {"expression", "annotation"};
    return json::read_record(cursor,
                             shape("struct ClassReference", "struct ClassReference with 2 elements", fields, 0b11),
                             [&](std::size_t field) -> Status {
                                 if (field == 0) return read_expression_into(cursor, out.expression);
                                 return read_flag(cursor, out.annotation);
                             });
}

// The definitions of one file carry equal import views: a view whose text
// repeats the previous one is not read again, and all of them share one value.
// A quick read only finds where a view ends: a new view is read whole on its
// own, to its last byte, and a repeated one equals a view read so.
class ImportsReader {
public:
    explicit ImportsReader(bool quick) : quick_(quick) {}

    Status read(Cursor& cursor, std::string_view text, std::shared_ptr<const ModuleImports>& out) {
        // Offset and depth are taken before the skip, because the skip moves the cursor past the
        // view. Both are needed afterwards, to cut out its text and to work out how deep it may
        // still nest.
        std::size_t start = cursor.offset();
        std::size_t depth = cursor.depth();
        if (auto skipped = quick_ ? cursor.skip_value_unread() : cursor.skip_value(); !skipped) return skipped;
        std::string_view raw = text.substr(start, cursor.offset() - start);
        // Compared byte for byte, so a view with the same content but other spacing or key order
        // is parsed again and gets an object of its own. A repeated text costs a comparison and no
        // parse.
        if (last_ == nullptr || raw != last_text_) {
            // The slice starts again at depth zero, so the depth already used is taken off its
            // limit. With a limit of 100 and a view found at depth 4 it gets 96, the same reach it
            // would have had in place.
            Cursor own(raw, json::ReadOptions{cursor.options().max_depth - static_cast<int>(depth)});
            ModuleImports imports;
            if (auto read = read_module_imports(own, imports); !read) return read;
            // Refuses anything left after the value, which matters most when the end of the slice
            // was found by a skip that did not read it.
            if (auto finished = own.finish(); !finished) return finished;
            // The remembered view and its text change together, and only after a complete read, so
            // a failed view cannot be handed to a later definition.
            last_ = std::make_shared<const ModuleImports>(std::move(imports));
            last_text_ = raw;
        }
        out = last_;
        return {};
    }

private:
    bool quick_;
    std::shared_ptr<const ModuleImports> last_;
    // A view into the text being read, not a copy. The reader must not outlive that text, and
    // calls on one reader must pass the same text.
    std::string_view last_text_;
};

Status read_path(Cursor& cursor, std::filesystem::path& out) {
    std::string text;
    if (auto read = read_text(cursor, text); !read) return read;
    out = std::filesystem::path(std::move(text));
    return {};
}

// The record a read leaves syntax texts in, or none to read them at once.
using DeferredRecord = const std::shared_ptr<const std::string>*;

Status read_function_syntax(Cursor& cursor, std::string_view text, DeferredRecord record, FunctionSyntaxRef& out) {
    auto token = cursor.peek();
    if (!token) return std::unexpected(token.error());
    // Only a record form is left for later; anything else fails here.
    if (record == nullptr || (*token != json::Token::Object && *token != json::Token::Array)) {
        // Without a record the syntax is parsed here. With one, a value that is neither an object
        // nor an array still comes this way, so that the wrong type is reported by this read and
        // not by a later one.
        FunctionSyntax syntax;
        if (auto read = read_syntax(cursor, syntax); !read) return read;
        out = std::make_shared<const FunctionSyntax>(std::move(syntax));
        return {};
    }
    // Taken while the cursor still stands before the value; afterwards the offset marks its end.
    const std::size_t depth = cursor.depth();
    const std::size_t start = cursor.offset();
    if (auto skipped = cursor.skip_value_unread(); !skipped) return skipped;
    // Passes on the shared record together with a slice of its text, because the slice is good
    // only as long as that text lives. `text` must therefore be the very string `*record` holds,
    // as it is in read_map_file_record_deferred. The last argument is the nesting still allowed at
    // this place, worked out as for the import views.
    out = FunctionSyntaxRef::deferred(*record, text.substr(start, cursor.offset() - start),
                                      cursor.options().max_depth - static_cast<int>(depth));
    return {};
}

Status read_function(Cursor& cursor, std::string_view text, DeferredRecord record, ImportsReader& imports,
                     FunctionDefinition& out) {
    static constexpr std::array<std::string_view, 6> fields = {"module_name", "name",    "path",
                                                               "syntax",      "imports", "owning_class"};
    // The mask 0b011111 leaves out the highest bit, so `owning_class` may be missing, while an
    // empty or null value for the others is up to their own readers.
    return json::read_record(
        cursor, shape("struct FunctionDefinition", "struct FunctionDefinition with 6 elements", fields, 0b011111),
        [&](std::size_t field) -> Status {
            switch (field) {
                case 0: return read_text(cursor, out.module_name);
                case 1: return read_text(cursor, out.name);
                case 2: return read_path(cursor, out.path);
                case 3: return read_function_syntax(cursor, text, record, out.syntax);
                case 4: return imports.read(cursor, text, out.imports);
                default: return read_optional_text(cursor, out.owning_class);
            }
        });
}

Status read_class(Cursor& cursor, std::string_view text, ImportsReader& imports, ClassDefinition& out) {
    static constexpr std::array<std::string_view, 9> fields = {
        "module_name",        "name", "path", "imports", "bases", "base_keys", "protocol", "class_attributes",
        "instance_attributes"};
    auto read_references = [&](TextMap<ClassReference>& map) {
        return read_map(cursor, map,
                        [&](ClassReference& reference) { return read_class_reference(cursor, reference); });
    };
    // All nine bits are set: a class record that lacks any field is refused, even where the field
    // would be an empty list or map.
    return json::read_record(
        cursor, shape("struct ClassDefinition", "struct ClassDefinition with 9 elements", fields, 0b111111111),
        [&](std::size_t field) -> Status {
            switch (field) {
                case 0: return read_text(cursor, out.module_name);
                case 1: return read_text(cursor, out.name);
                case 2: return read_path(cursor, out.path);
                // The same reader serves functions and classes, so a class can take over the view
                // that the definition before it used.
                case 3: return imports.read(cursor, text, out.imports);
                case 4:
                    return read_records(cursor, out.bases, [](Cursor& c, MappingExpression& expression) {
                        return read_expression_into(c, expression);
                    });
                case 5: return read_texts(cursor, out.base_keys);
                case 6: return read_flag(cursor, out.protocol);
                case 7: return read_references(out.class_attributes);
                default: return read_references(out.instance_attributes);
            }
        });
}

Status read_index_into(Cursor& cursor, std::string_view text, DeferredRecord record, ProjectIndex& out) {
    static constexpr std::array<std::string_view, 3> fields = {"functions", "classes", "protocol_implementations"};
    // Deferred and quick reading go together: with a record at hand the syntax is left for later,
    // and the import views are skipped without being read before their own parse.
    ImportsReader imports(record != nullptr);
    return json::read_record(cursor, shape("struct ProjectIndex", "struct ProjectIndex with 3 elements", fields, 0b111),
                             [&](std::size_t field) -> Status {
                                 switch (field) {
                                     case 0:
                                         return read_map(cursor, out.functions, [&](FunctionDefinition& function) {
                                             return read_function(cursor, text, record, imports, function);
                                         });
                                     case 1:
                                         return read_map(cursor, out.classes, [&](ClassDefinition& definition) {
                                             return read_class(cursor, text, imports, definition);
                                         });
                                     default:
                                         return read_map(
                                             cursor, out.protocol_implementations,
                                             [&](std::vector<std::string>& keys) { return read_texts(cursor, keys); });
                                 }
                             });
}

}  // namespace

Status write_project_index_json(const ProjectIndex& index, std::string& out) {
    ObjectWriter object(out);
    // Kept across all functions, so a run of neighbours with one view formats it once. Classes do
    // not use it and write their views in full.
    ImportsWriter imports;
    if (auto written = write_map(object.member("functions"), index.functions,
                                 [&](const FunctionDefinition& function, std::string& text) {
                                     return write_function_definition(function, imports, text);
                                 });
        !written)
        return written;
    if (auto written = write_map(object.member("classes"), index.classes,
                                 [](const ClassDefinition& definition, std::string& text) {
                                     return write_class_definition_json(definition, text);
                                 });
        !written)
        return written;
    (void)write_map(
        object.member("protocol_implementations"), index.protocol_implementations,
        [](const std::vector<std::string>& keys, std::string& text) { json::write_string_list_json(text, keys); });
    object.close();
    return {};
}

Status write_function_definition_json(const FunctionDefinition& function, std::string& out) {
    // A writer for this one call: its memory saves nothing here, but the text comes out in the
    // same form as inside an index.
    ImportsWriter imports;
    return write_function_definition(function, imports, out);
}

Status write_class_definition_json(const ClassDefinition& definition, std::string& out) {
    // Writes each member even when it is empty or false, because read_class requires all nine. The
    // members follow the order of its field table.
    ObjectWriter object(out);
    json::write_string_field(object, "module_name", definition.module_name);
    json::write_string_field(object, "name", definition.name);
    if (auto written = write_path(object.member("path"), definition.path); !written) return written;
    write_module_imports_json(definition.imports ? *definition.imports : no_imports, object.member("imports"));
    write_array(object.member("bases"), definition.bases, write_mapping_expression_json);
    json::write_string_list_field(object, "base_keys", definition.base_keys);
    json::write_bool_field(object, "protocol", definition.protocol);
    write_class_reference_map(object.member("class_attributes"), definition.class_attributes);
    write_class_reference_map(object.member("instance_attributes"), definition.instance_attributes);
    object.close();
    return {};
}

void write_function_syntax_json(const FunctionSyntax& syntax, std::string& out) {
    ObjectWriter object(out);
    json::write_u32_field(object, "line", syntax.line);
    write_array(object.member("parameters"), syntax.parameters, write_mapping_parameter_json);
    // A function without a return annotation gets a null here; the member is not left out, though
    // the reader would accept either.
    write_optional_expression(object.member("returns"), syntax.returns);
    write_array(object.member("statements"), syntax.statements, write_mapping_statement_json);
    object.close();
}

void write_mapping_statement_json(const MappingStatement& statement, std::string& out) {
    // The three binding members are written as null when unset. `calls` and `assigned_names` are
    // required by read_statement and are written as lists even when empty.
    ObjectWriter object(out);
    json::write_bool_field(object, "control_flow", statement.control_flow);
    write_string_set(object.member("assigned_names"), statement.assigned_names);
    json::write_optional_string_field(object, "binding_name", statement.binding_name);
    write_optional_expression(object.member("binding_annotation"), statement.binding_annotation);
    write_optional_expression(object.member("binding_value"), statement.binding_value);
    write_array(object.member("calls"), statement.calls, write_mapping_call_json);
    object.close();
}

// Written without recursion: a child chain is as deep as its source line is long.
void write_mapping_expression_json(const MappingExpression& expression, std::string& out) {
    // Remembers the levels on the way down, because `string_value` follows `child` and can be
    // written only when the nested levels are complete.
    std::vector<const MappingExpression*> chain;
    for (const MappingExpression* level = &expression; level != nullptr; level = level->child.get()) {
        chain.push_back(level);
        // The member names are spelled out here instead of going through ObjectWriter, since
        // several objects are open at once. They have to match the field table in
        // read_expression_into.
        out += "{\"kind\":";
        write_string(out, expression_kind_name(level->kind));
        out += ",\"spelling\":";
        write_string(out, level->spelling);
        out += ",\"parts\":";
        json::write_string_list_json(out, level->parts);
        out += ",\"child\":";
    }
    // The innermost level has no child. For `a.b` with the child `a`, two objects are open at this
    // point, and this null fills the `child` of the inner one.
    out += "null";
    // Goes from the innermost level outwards. In the example it first ends the object for `a` and
    // then the one for `a.b`, so each brace opened above is closed exactly once.
    for (auto level = chain.rbegin(); level != chain.rend(); ++level) {
        out += ",\"string_value\":";
        if ((*level)->string_value)
            write_string(out, *(*level)->string_value);
        else
            out += "null";
        out += '}';
    }
}

void write_mapping_call_json(const MappingCall& call, std::string& out) {
    ObjectWriter object(out);
    write_mapping_expression_json(call.callee, object.member("callee"));
    json::write_u32_field(object, "line", call.line);
    object.close();
}

void write_mapping_parameter_json(const MappingParameter& parameter, std::string& out) {
    ObjectWriter object(out);
    json::write_string_field(object, "name", parameter.name);
    write_optional_expression(object.member("annotation"), parameter.annotation);
    object.close();
}

void write_class_reference_json(const ClassReference& reference, std::string& out) {
    ObjectWriter object(out);
    write_mapping_expression_json(reference.expression, object.member("expression"));
    json::write_bool_field(object, "annotation", reference.annotation);
    object.close();
}

void write_module_imports_json(const ModuleImports& imports, std::string& out) {
    ObjectWriter object(out);
    write_import_view_json(imports.runtime, object.member("runtime"));
    write_import_view_json(imports.annotation, object.member("annotation"));
    object.close();
}

void write_import_view_json(const ImportView& view, std::string& out) {
    ObjectWriter object(out);
    (void)write_map(object.member("symbols"), view.symbols,
                    [](const std::pair<std::string, std::string>& pair, std::string& text) {
                        // Written as a list of two texts, module first, which is the shape
                        // read_pair demands.
                        text += '[';
                        write_string(text, pair.first);
                        text += ',';
                        write_string(text, pair.second);
                        text += ']';
                    });
    (void)write_map(object.member("modules"), view.modules,
                    [](const std::string& module, std::string& text) { write_string(text, module); });
    object.close();
}

// Reads one expression and leaves the cursor behind it without asking for the end of the text, so
// it can be used in the middle of a larger document.
Result<MappingExpression> read_mapping_expression(Cursor& cursor) {
    MappingExpression expression;
    if (auto read = read_expression_into(cursor, expression); !read) return std::unexpected(read.error());
    return expression;
}

namespace {

Result<MapFileRecord> read_file_record(std::string_view text, DeferredRecord deferred) {
    static constexpr std::array<std::string_view, 3> fields = {"identity", "payload", "payload_fingerprint"};
    Cursor cursor(text);
    MapFileRecord record;
    auto read = json::read_record(
        cursor, shape("struct CacheRecord", "struct CacheRecord with 3 elements", fields, 0b111),
        [&](std::size_t field) -> Status {
            switch (field) {
                case 0: return read_text(cursor, record.identity);
                case 1: {
                    // Marks where the payload begins, so that its text can be kept beside the
                    // parsed index just as it stands in the record, without writing the index out
                    // again.
                    const std::size_t start = cursor.offset();
                    if (auto payload = read_index_into(cursor, text, deferred, record.payload); !payload)
                        return payload;
                    record.payload_text = text.substr(start, cursor.offset() - start);
                    return {};
                }
                // The fingerprint is only read here and is not compared with the payload.
                default: return read_text(cursor, record.payload_fingerprint);
            }
        });
    if (!read) return std::unexpected(read.error());
    // A record must fill the whole text: anything left after its end makes the read fail, even
    // though all fields were read.
    if (auto finished = cursor.finish(); !finished) return std::unexpected(finished.error());
    return record;
}

}  // namespace

// Without a shared record there is nothing for a later read to hold on to, so all function syntax
// is parsed before this returns.
Result<MapFileRecord> read_map_file_record(std::string_view text) { return read_file_record(text, nullptr); }

Result<MapFileRecord> read_map_file_record_deferred(std::shared_ptr<const std::string> text) {
    // The text and the record come from the same pointer, as the slices require, and the pointer
    // must not be null. Its address is used only during the call, while the by-value parameter
    // keeps the text alive.
    return read_file_record(*text, &text);
}

Result<FunctionSyntax> read_function_syntax_json(std::string_view text, int max_depth) {
    // `max_depth` is what remained where the syntax stood, not the limit of a whole document. A
    // slice cut by read_function_syntax has to come with the number computed there to be held to
    // the same nesting as in place.
    Cursor cursor(text, json::ReadOptions{max_depth});
    FunctionSyntax syntax;
    if (auto read = read_syntax(cursor, syntax); !read) return std::unexpected(read.error());
    // The slice has to hold one syntax record and nothing more, so text after it is an error here
    // as well.
    if (auto finished = cursor.finish(); !finished) return std::unexpected(finished.error());
    return syntax;
}

}  // namespace quorv::mapping

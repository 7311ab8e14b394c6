#include "web_rules/project/web_fact_lists.hpp"

namespace quorv::web_rules {

namespace json = support::json;
using namespace quorv::web;

namespace {

json::Value shared_texts(const std::vector<SharedText>& texts) {
    json::Array array;
    array.reserve(texts.size());
    for (const SharedText& text : texts) array.emplace_back(text.view());
    return array;
}

// One list over every fact set: `list` names the record list of a set.
template <class Record, class Convert>
json::Value concatenated(std::span<const WebModuleFacts* const> fact_sets, std::vector<Record> WebModuleFacts::*list,
                         Convert convert) {
    json::Array array;
    for (const WebModuleFacts* facts : fact_sets)
        for (const Record& record : facts->*list) array.push_back(convert(record));
    return array;
}

}  // namespace

ResolvedImportTable resolved_import_table(const std::vector<web::ResolvedImport>& imports) {
    ResolvedImportTable table;
    for (const web::ResolvedImport& import : imports) table.insert_or_assign(import.specifier, import.resolved);
    return table;
}

json::Value web_location_value(std::string_view path, const SourceLocation& span) {
    json::Object location;
    location.set("path", path);
    location.set("line", span.line);
    location.set("column", span.column);
    return location;
}

json::Value web_import_value(const WebImportFact& import, std::string_view path, const ResolvedImportTable& resolved) {
    json::Array bindings;
    bindings.reserve(import.bindings.size());
    for (const WebImportBinding& binding : import.bindings) {
        json::Object object;
        object.set("local_name", binding.local_name);
        object.set("imported_name", binding.imported_name);
        bindings.emplace_back(std::move(object));
    }
    const auto target = resolved.find(import.specifier);
    json::Object object;
    object.set("specifier", import.specifier);
    object.set("bindings", std::move(bindings));
    object.set("type_only", import.type_only);
    object.set("namespace", import.namespace_);
    object.set("target_path",
               target == resolved.end() ? json::Value(nullptr) : json::optional_text_value(target->second));
    object.set("location", web_location_value(path, import.location));
    return object;
}

json::Value web_function_value(const WebFunctionFact& function, std::string_view path) {
    json::Object object;
    object.set("name", function.name);
    object.set("qualified_name", function.qualified_name);
    object.set("exported", function.exported);
    object.set("export_owner", json::optional_text_value(function.export_owner));
    object.set("parameter_count", function.parameter_count);
    object.set("parameters_annotated", function.parameters_annotated);
    object.set("return_type", json::optional_text_value(function.return_type));
    object.set("statement_count", function.statement_count);
    object.set("distinct_call_count", function.distinct_call_count);
    object.set("local_count", function.local_count);
    object.set("location", web_location_value(path, function.location));
    return object;
}

json::Value web_class_value(const WebClassFact& type, std::string_view path) {
    json::Object object;
    object.set("name", type.name);
    object.set("exported", type.exported);
    object.set("error_class", type.error_class);
    object.set("location", web_location_value(path, type.location));
    return object;
}

json::Value web_model_value(const WebModelFact& model, std::string_view path) {
    json::Object object;
    object.set("name", model.name);
    object.set("kind", web_model_kind_name(model.kind));
    object.set("exported", model.exported);
    object.set("readonly_properties", model.readonly_properties);
    object.set("readonly_shape", model.readonly_shape);
    object.set("property_names", json::text_array_value(model.property_names));
    object.set("location", web_location_value(path, model.location));
    return object;
}

json::Value web_binding_value(const WebBindingFact& binding, std::string_view path) {
    json::Object object;
    object.set("name", binding.name);
    object.set("initializer_call", json::optional_text_value(binding.initializer_call));
    object.set("location", web_location_value(path, binding.location));
    return object;
}

json::Value web_call_value(const WebCallFact& call, std::string_view path) {
    json::Object object;
    object.set("name", call.name);
    object.set("function_name", json::optional_text_value(call.function_name));
    object.set("ancestor_calls", shared_texts(call.ancestor_calls));
    object.set("function_argument", call.function_argument);
    object.set("returned_cleanup", call.returned_cleanup);
    object.set("location", web_location_value(path, call.location));
    return object;
}

json::Value web_resource_value(const WebResourceFact& resource, std::string_view path) {
    json::Object object;
    object.set("family", resource.family);
    object.set("binding_name", json::optional_text_value(resource.binding_name));
    object.set("ancestor_calls", shared_texts(resource.ancestor_calls));
    object.set("location", web_location_value(path, resource.location));
    return object;
}

void add_web_fact_lists(json::Object& file, std::span<const WebModuleFacts* const> fact_sets, std::string_view path,
                        const ResolvedImportTable& resolved) {
    const auto at_path = [path](auto convert) {
        return [path, convert](const auto& record) { return convert(record, path); };
    };
    file.set("imports", concatenated(fact_sets, &WebModuleFacts::imports, [&](const WebImportFact& import) {
                 return web_import_value(import, path, resolved);
             }));
    file.set("functions", concatenated(fact_sets, &WebModuleFacts::functions, at_path(web_function_value)));
    file.set("classes", concatenated(fact_sets, &WebModuleFacts::classes, at_path(web_class_value)));
    file.set("models", concatenated(fact_sets, &WebModuleFacts::models, at_path(web_model_value)));
    file.set("bindings", concatenated(fact_sets, &WebModuleFacts::bindings, at_path(web_binding_value)));
    file.set("calls", concatenated(fact_sets, &WebModuleFacts::calls, at_path(web_call_value)));
    file.set("resources", concatenated(fact_sets, &WebModuleFacts::resources, at_path(web_resource_value)));
    file.set("re_exports", concatenated(fact_sets, &WebModuleFacts::re_exports,
                                        [path](const SourceLocation& span) { return web_location_value(path, span); }));
}

}  // namespace quorv::web_rules

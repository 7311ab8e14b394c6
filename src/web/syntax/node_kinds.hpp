/*
 * Two macro lists hold the grammar vocabulary as data, and each expands to one call of a
 * caller-supplied X per row, so whatever is generated from one list has the same rows in the same
 * order. The macro puts no comma or semicolon between calls, so X has to bring its own. In the
 * kind list the hook names include C++ keywords such as class, false, this and true, so an X must
 * paste them onto a prefix or suffix, or turn them into strings, since they cannot stand alone as
 * identifiers. The Enumerator column supplies names that can, such as ImportStatement, which the
 * parse code tests as NodeKind::ImportStatement.
 */
#pragma once
// The node kinds and field names of the TypeScript, TSX and JavaScript
// grammars, one list for the three: a kind means the same construct in every
// grammar that has it. X(Enumerator, hook_name, "grammar name").

// clang-format off
#define QUORV_WEB_NODE_KINDS(X) \
    X(AbstractClassDeclaration, abstract_class_declaration, "abstract_class_declaration") \
    X(AbstractMethodSignature, abstract_method_signature, "abstract_method_signature") \
    X(AccessibilityModifier, accessibility_modifier, "accessibility_modifier") \
    X(AddingTypeAnnotation, adding_type_annotation, "adding_type_annotation") \
    X(AmbientDeclaration, ambient_declaration, "ambient_declaration") \
    X(Arguments, arguments, "arguments") \
    X(Array, array, "array") \
    X(ArrayPattern, array_pattern, "array_pattern") \
    X(ArrayType, array_type, "array_type") \
    X(ArrowFunction, arrow_function, "arrow_function") \
    X(AsExpression, as_expression, "as_expression") \
    X(Asserts, asserts, "asserts") \
    X(AssertsAnnotation, asserts_annotation, "asserts_annotation") \
    X(AssignmentExpression, assignment_expression, "assignment_expression") \
    X(AssignmentPattern, assignment_pattern, "assignment_pattern") \
    X(AugmentedAssignmentExpression, augmented_assignment_expression, "augmented_assignment_expression") \
    X(AwaitExpression, await_expression, "await_expression") \
    X(BinaryExpression, binary_expression, "binary_expression") \
    X(BreakStatement, break_statement, "break_statement") \
    X(CallExpression, call_expression, "call_expression") \
    X(CallSignature, call_signature, "call_signature") \
    X(CatchClause, catch_clause, "catch_clause") \
    X(Class, class, "class") \
    X(ClassBody, class_body, "class_body") \
    X(ClassDeclaration, class_declaration, "class_declaration") \
    X(ClassHeritage, class_heritage, "class_heritage") \
    X(ClassStaticBlock, class_static_block, "class_static_block") \
    X(Comment, comment, "comment") \
    X(ComputedPropertyName, computed_property_name, "computed_property_name") \
    X(ConditionalType, conditional_type, "conditional_type") \
    X(Constraint, constraint, "constraint") \
    X(ConstructSignature, construct_signature, "construct_signature") \
    X(ConstructorType, constructor_type, "constructor_type") \
    X(ContinueStatement, continue_statement, "continue_statement") \
    X(DebuggerStatement, debugger_statement, "debugger_statement") \
    X(Decorator, decorator, "decorator") \
    X(DefaultType, default_type, "default_type") \
    X(DoStatement, do_statement, "do_statement") \
    X(ElseClause, else_clause, "else_clause") \
    X(EmptyStatement, empty_statement, "empty_statement") \
    X(EnumAssignment, enum_assignment, "enum_assignment") \
    X(EnumBody, enum_body, "enum_body") \
    X(EnumDeclaration, enum_declaration, "enum_declaration") \
    X(EscapeSequence, escape_sequence, "escape_sequence") \
    X(ExistentialType, existential_type, "existential_type") \
    X(ExportClause, export_clause, "export_clause") \
    X(ExportSpecifier, export_specifier, "export_specifier") \
    X(ExportStatement, export_statement, "export_statement") \
    X(ExpressionStatement, expression_statement, "expression_statement") \
    X(ExtendsClause, extends_clause, "extends_clause") \
    X(ExtendsTypeClause, extends_type_clause, "extends_type_clause") \
    X(False, false, "false") \
    X(FieldDefinition, field_definition, "field_definition") \
    X(FinallyClause, finally_clause, "finally_clause") \
    X(FlowMaybeType, flow_maybe_type, "flow_maybe_type") \
    X(ForInStatement, for_in_statement, "for_in_statement") \
    X(ForStatement, for_statement, "for_statement") \
    X(FormalParameters, formal_parameters, "formal_parameters") \
    X(FunctionDeclaration, function_declaration, "function_declaration") \
    X(FunctionExpression, function_expression, "function_expression") \
    X(FunctionSignature, function_signature, "function_signature") \
    X(FunctionType, function_type, "function_type") \
    X(GeneratorFunction, generator_function, "generator_function") \
    X(GeneratorFunctionDeclaration, generator_function_declaration, "generator_function_declaration") \
    X(GenericType, generic_type, "generic_type") \
    X(HashBangLine, hash_bang_line, "hash_bang_line") \
    X(HtmlCharacterReference, html_character_reference, "html_character_reference") \
    X(HtmlComment, html_comment, "html_comment") \
    X(Identifier, identifier, "identifier") \
    X(IfStatement, if_statement, "if_statement") \
    X(ImplementsClause, implements_clause, "implements_clause") \
    X(Import, import, "import") \
    X(ImportAlias, import_alias, "import_alias") \
    X(ImportAttribute, import_attribute, "import_attribute") \
    X(ImportClause, import_clause, "import_clause") \
    X(ImportRequireClause, import_require_clause, "import_require_clause") \
    X(ImportSpecifier, import_specifier, "import_specifier") \
    X(ImportStatement, import_statement, "import_statement") \
    X(IndexSignature, index_signature, "index_signature") \
    X(IndexTypeQuery, index_type_query, "index_type_query") \
    X(InferType, infer_type, "infer_type") \
    X(InstantiationExpression, instantiation_expression, "instantiation_expression") \
    X(InterfaceBody, interface_body, "interface_body") \
    X(InterfaceDeclaration, interface_declaration, "interface_declaration") \
    X(InternalModule, internal_module, "internal_module") \
    X(IntersectionType, intersection_type, "intersection_type") \
    X(JsxAttribute, jsx_attribute, "jsx_attribute") \
    X(JsxClosingElement, jsx_closing_element, "jsx_closing_element") \
    X(JsxElement, jsx_element, "jsx_element") \
    X(JsxExpression, jsx_expression, "jsx_expression") \
    X(JsxNamespaceName, jsx_namespace_name, "jsx_namespace_name") \
    X(JsxOpeningElement, jsx_opening_element, "jsx_opening_element") \
    X(JsxSelfClosingElement, jsx_self_closing_element, "jsx_self_closing_element") \
    X(JsxText, jsx_text, "jsx_text") \
    X(LabeledStatement, labeled_statement, "labeled_statement") \
    X(LexicalDeclaration, lexical_declaration, "lexical_declaration") \
    X(LiteralType, literal_type, "literal_type") \
    X(LookupType, lookup_type, "lookup_type") \
    X(MappedTypeClause, mapped_type_clause, "mapped_type_clause") \
    X(MemberExpression, member_expression, "member_expression") \
    X(MetaProperty, meta_property, "meta_property") \
    X(MethodDefinition, method_definition, "method_definition") \
    X(MethodSignature, method_signature, "method_signature") \
    X(Module, module, "module") \
    X(NamedImports, named_imports, "named_imports") \
    X(NamespaceExport, namespace_export, "namespace_export") \
    X(NamespaceImport, namespace_import, "namespace_import") \
    X(NestedIdentifier, nested_identifier, "nested_identifier") \
    X(NestedTypeIdentifier, nested_type_identifier, "nested_type_identifier") \
    X(NewExpression, new_expression, "new_expression") \
    X(NonNullExpression, non_null_expression, "non_null_expression") \
    X(Null, null, "null") \
    X(Number, number, "number") \
    X(Object, object, "object") \
    X(ObjectAssignmentPattern, object_assignment_pattern, "object_assignment_pattern") \
    X(ObjectPattern, object_pattern, "object_pattern") \
    X(ObjectType, object_type, "object_type") \
    X(OmittingTypeAnnotation, omitting_type_annotation, "omitting_type_annotation") \
    X(OptingTypeAnnotation, opting_type_annotation, "opting_type_annotation") \
    X(OptionalChain, optional_chain, "optional_chain") \
    X(OptionalParameter, optional_parameter, "optional_parameter") \
    X(OptionalType, optional_type, "optional_type") \
    X(OverrideModifier, override_modifier, "override_modifier") \
    X(Pair, pair, "pair") \
    X(PairPattern, pair_pattern, "pair_pattern") \
    X(ParenthesizedExpression, parenthesized_expression, "parenthesized_expression") \
    X(ParenthesizedType, parenthesized_type, "parenthesized_type") \
    X(PredefinedType, predefined_type, "predefined_type") \
    X(PrivatePropertyIdentifier, private_property_identifier, "private_property_identifier") \
    X(Program, program, "program") \
    X(PropertyIdentifier, property_identifier, "property_identifier") \
    X(PropertySignature, property_signature, "property_signature") \
    X(PublicFieldDefinition, public_field_definition, "public_field_definition") \
    X(ReadonlyType, readonly_type, "readonly_type") \
    X(Regex, regex, "regex") \
    X(RegexFlags, regex_flags, "regex_flags") \
    X(RegexPattern, regex_pattern, "regex_pattern") \
    X(RequiredParameter, required_parameter, "required_parameter") \
    X(RestPattern, rest_pattern, "rest_pattern") \
    X(RestType, rest_type, "rest_type") \
    X(ReturnStatement, return_statement, "return_statement") \
    X(SatisfiesExpression, satisfies_expression, "satisfies_expression") \
    X(SequenceExpression, sequence_expression, "sequence_expression") \
    X(ShorthandPropertyIdentifier, shorthand_property_identifier, "shorthand_property_identifier") \
    X(ShorthandPropertyIdentifierPattern, shorthand_property_identifier_pattern, "shorthand_property_identifier_pattern") \
    X(SpreadElement, spread_element, "spread_element") \
    X(StatementBlock, statement_block, "statement_block") \
    X(StatementIdentifier, statement_identifier, "statement_identifier") \
    X(String, string, "string") \
    X(StringFragment, string_fragment, "string_fragment") \
    X(SubscriptExpression, subscript_expression, "subscript_expression") \
    X(Super, super, "super") \
    X(SwitchBody, switch_body, "switch_body") \
    X(SwitchCase, switch_case, "switch_case") \
    X(SwitchDefault, switch_default, "switch_default") \
    X(SwitchStatement, switch_statement, "switch_statement") \
    X(TemplateLiteralType, template_literal_type, "template_literal_type") \
    X(TemplateString, template_string, "template_string") \
    X(TemplateSubstitution, template_substitution, "template_substitution") \
    X(TemplateType, template_type, "template_type") \
    X(TernaryExpression, ternary_expression, "ternary_expression") \
    X(This, this, "this") \
    X(ThisType, this_type, "this_type") \
    X(ThrowStatement, throw_statement, "throw_statement") \
    X(True, true, "true") \
    X(TryStatement, try_statement, "try_statement") \
    X(TupleType, tuple_type, "tuple_type") \
    X(TypeAliasDeclaration, type_alias_declaration, "type_alias_declaration") \
    X(TypeAnnotation, type_annotation, "type_annotation") \
    X(TypeArguments, type_arguments, "type_arguments") \
    X(TypeAssertion, type_assertion, "type_assertion") \
    X(TypeIdentifier, type_identifier, "type_identifier") \
    X(TypeParameter, type_parameter, "type_parameter") \
    X(TypeParameters, type_parameters, "type_parameters") \
    X(TypePredicate, type_predicate, "type_predicate") \
    X(TypePredicateAnnotation, type_predicate_annotation, "type_predicate_annotation") \
    X(TypeQuery, type_query, "type_query") \
    X(UnaryExpression, unary_expression, "unary_expression") \
    X(Undefined, undefined, "undefined") \
    X(UnionType, union_type, "union_type") \
    X(UpdateExpression, update_expression, "update_expression") \
    X(UsingDeclaration, using_declaration, "using_declaration") \
    X(VariableDeclaration, variable_declaration, "variable_declaration") \
    X(VariableDeclarator, variable_declarator, "variable_declarator") \
    X(WhileStatement, while_statement, "while_statement") \
    X(WithStatement, with_statement, "with_statement") \
    X(YieldExpression, yield_expression, "yield_expression")

// Takes an X of two arguments, so an X written for the three-column kind list cannot be reused
// here. The first argument is usable as a C++ identifier, and the string is the name in the
// grammar; they differ in one row, where operator is a keyword and X(operator_, "operator") adds
// an underscore to the identifier alone. Some names, such as arguments, object and module, are
// also kinds, so a generated name needs its own scope or prefix. Rows are in alphabetical order.
// Each row but the last ends in a backslash, and a // comment between rows would swallow the rest
// of the list, because lines are joined before comments are removed.
#define QUORV_WEB_FIELDS(X) \
    X(alias, "alias") \
    X(alternative, "alternative") \
    X(argument, "argument") \
    X(arguments, "arguments") \
    X(attribute, "attribute") \
    X(body, "body") \
    X(close_tag, "close_tag") \
    X(condition, "condition") \
    X(consequence, "consequence") \
    X(constraint, "constraint") \
    X(constructor, "constructor") \
    X(declaration, "declaration") \
    X(decorator, "decorator") \
    X(finalizer, "finalizer") \
    X(flags, "flags") \
    X(function, "function") \
    X(handler, "handler") \
    X(increment, "increment") \
    X(index, "index") \
    X(index_type, "index_type") \
    X(initializer, "initializer") \
    X(key, "key") \
    X(kind, "kind") \
    X(label, "label") \
    X(left, "left") \
    X(member, "member") \
    X(module, "module") \
    X(name, "name") \
    X(object, "object") \
    X(open_tag, "open_tag") \
    X(operator_, "operator") \
    X(optional_chain, "optional_chain") \
    X(parameter, "parameter") \
    X(parameters, "parameters") \
    X(pattern, "pattern") \
    X(property, "property") \
    X(return_type, "return_type") \
    X(right, "right") \
    X(sign, "sign") \
    X(source, "source") \
    X(type, "type") \
    X(type_arguments, "type_arguments") \
    X(type_parameters, "type_parameters") \
    X(value, "value")
// clang-format on

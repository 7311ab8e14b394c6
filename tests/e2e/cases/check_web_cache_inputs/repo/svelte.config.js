export default { kit: { alias: { $ui: "src/lib/ui" } } };

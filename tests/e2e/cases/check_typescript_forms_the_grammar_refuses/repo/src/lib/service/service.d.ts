export type MissingSelfGeneric = `Missing \`Self\` generic - use \`class Self extends Service<Self>()({ ... })\``;
export type Escaped<C extends string> = `\\${C} must be followed by a property like \\${C}{Emoji}`;

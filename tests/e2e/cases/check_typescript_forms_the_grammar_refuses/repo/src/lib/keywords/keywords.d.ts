export declare namespace string {
    type $ = { trim: string };
    type submodule = Submodule<$>;
}
export declare namespace unknown {
    type $ = { any: unknown };
}
export interface Submodule<T> {
    root: T;
}
export interface Wrapped {
    string: string.submodule;
    unknown: Submodule<unknown.$>;
}
export declare const type: <T>(definition: T) => T;
type Ark = Wrapped;
export { type, type Ark };
export { type as arkType, type Submodule as Sub };

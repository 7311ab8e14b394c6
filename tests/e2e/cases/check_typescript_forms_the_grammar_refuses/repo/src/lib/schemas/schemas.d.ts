export interface ZodEnum<
/** @ts-ignore Cast variance */
out T extends EnumLike = EnumLike> extends ZodType<T> {
    enum: T;
}
export type EnumLike = Readonly<Record<string, string | number>>;
export interface ZodType<T> {
    parse(data: unknown): T;
}

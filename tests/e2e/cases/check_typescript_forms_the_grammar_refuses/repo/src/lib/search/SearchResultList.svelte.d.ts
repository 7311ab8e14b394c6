/** @typedef {typeof __propDef.props}  SearchResultListProps */
export default class SearchResultList extends SvelteComponentTyped<{
    results: import("./types").Tree[];
    query: string;
}, {
    select: CustomEvent<any>;
}, {}> {
}
export type SearchResultListProps = typeof __propDef.props;
import { SvelteComponentTyped } from "svelte";
declare const __propDef: {
    props: {
        results: import('./types').Tree[];
        query: string;
    };
};
export {};

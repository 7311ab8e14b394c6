export interface Session {
    name: string;
}

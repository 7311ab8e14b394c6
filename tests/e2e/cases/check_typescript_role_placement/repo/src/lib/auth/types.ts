export interface Session {
    name: string;
}
export const defaultSession: Session = { name: "" };

export default function <T = any>(data: T[], reduce: (values: T[]) => any, keys?: (((d: any) => any) | string | null)[]): any;

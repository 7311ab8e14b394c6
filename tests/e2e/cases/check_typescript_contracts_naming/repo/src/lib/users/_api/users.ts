import { validateUser } from '../_helpers/checks';

export async function users(response: Response): Promise<string[]> {
  const body: unknown = await response.json();
  validateUser(body);
  return (await response.json()) as string[];
}

export function raw(value: any): string {
  return String(value);
}

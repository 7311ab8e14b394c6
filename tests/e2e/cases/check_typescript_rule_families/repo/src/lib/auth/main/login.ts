import { hash } from '../_helpers/hash';

export function login(code: number): number {
  return hash(code, 1, 2);
}

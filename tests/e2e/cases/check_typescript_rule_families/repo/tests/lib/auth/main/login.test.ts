import { login } from '../../../../src/lib/auth/main/login';

it('given a code when logging in then it is hashed', () => {
  expect(login(1)).toBe(2);
});

import { pay } from '../../../../src/lib/billing/main/pay';

it.skip('pays', () => {
  expect(pay(1)).toBe('1');
});

it('pays twice', () => {
  expect(pay(2)).toBe('2');
});

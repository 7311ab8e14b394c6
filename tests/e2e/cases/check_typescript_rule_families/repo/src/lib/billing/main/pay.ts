import * as money from '../_helpers/money';
import { hash } from '../../auth/_helpers/hash';
import { format } from '../_helpers';

export function pay(amount): string {
  return format(hash(money.round(amount, 2, 'up'), 1, 2));
}

use crate::billing::_helpers::rates::{add_rate, rate_of};
use crate::billing::main::_draft::draft;
use crate::billing::main::issue::issue;

static mut PLACED: u64 = 0;

/// Places an order and returns its total.
pub(crate) fn place(plan: u64) -> u64 {
    let mut total = draft();
    add_rate(&mut total, plan);
    rate_of(plan);
    unsafe {
        PLACED = total;
    }
    issue(&[total], 0, 0, 0, 0).total
}

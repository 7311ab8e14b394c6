use crate::billing::types::Invoice;

/// Issues an invoice from its lines.
pub(crate) fn issue(lines: &[u64], a: u64, b: u64, c: u64, d: u64) -> Invoice {
    let total = lines.iter().map(|line| lines.iter().filter(|other| *other > line).count() as u64).sum();
    Invoice { total: total + a + b + c + d }
}

/// Adds the rate to a running total.
pub(crate) fn add_rate(total: &mut u64, rate: u64) {
    *total += rate;
}

/// The rate of a plan.
#[must_use]
pub(crate) fn rate_of(plan: u64) -> u64 {
    plan * 2
}

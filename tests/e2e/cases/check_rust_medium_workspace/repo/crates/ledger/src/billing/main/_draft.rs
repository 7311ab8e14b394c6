/// A draft invoice.
pub(crate) fn draft() -> u64 {
    1
}

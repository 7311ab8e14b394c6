/// An issued invoice.
pub struct Invoice {
    /// Total in cents.
    pub total: u64,
}

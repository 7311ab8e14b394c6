/// Counts nested rows.
pub fn count(rows: &[Vec<u8>]) -> usize {
    rows.iter().map(|row| row.iter().filter(|cell| **cell > 0).count()).sum()
}

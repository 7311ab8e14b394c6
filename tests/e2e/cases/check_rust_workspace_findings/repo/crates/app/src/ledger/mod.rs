/// Posting of entries.
pub mod posting;
fn unfinished( {

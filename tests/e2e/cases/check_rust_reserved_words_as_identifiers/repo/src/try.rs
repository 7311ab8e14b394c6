/// Why a read failed.
pub struct Failure;

/// One tagged record.
pub struct Record {
    /// Its tag.
    pub tag: u8,
}

/// The first byte.
pub fn first(bytes: &&[u8]) -> Result<u8, Failure> {
    bytes.first().copied().ok_or(Failure)
}

/// Names the operators that the old syntax spelled with a tilde.
macro_rules! operator {
    (~) => {
        "complement"
    };
    ($other:tt) => {
        "other"
    };
}

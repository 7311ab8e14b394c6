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

/// Names the operators the old syntax spelled with a tilde, and the sigil.
macro_rules! operator {
    (~) => {
        "complement"
    };
    ([$]) => {
        "sigil"
    };
    ($other:tt) => {
        "other"
    };
}

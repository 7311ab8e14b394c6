pub(crate) mod issue;
pub(super) mod _draft;

#![forbid(unsafe_code)]
pub fn tool() {}

#![forbid(unsafe_code)]
pub mod billing;

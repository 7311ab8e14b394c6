#![forbid(unsafe_code)]
pub mod billing;
pub mod ledger;
mod helper;

pub mod billing;
pub mod ledger;
mod helper;

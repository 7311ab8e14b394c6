#![forbid(unsafe_code)]
//! Ledger of invoices and orders.

pub mod billing;
pub mod orders;

#![forbid(unsafe_code)]
//! Code generation.

pub mod rules;

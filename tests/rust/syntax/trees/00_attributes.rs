//! crate doc
#![allow(dead_code)]
/// item doc
#[derive(Debug, serde::Serialize)]
pub(crate) struct S<'a, T: Clone + 'a> where T: Default { pub x: &'a T, y: Vec<Vec<u8>> }

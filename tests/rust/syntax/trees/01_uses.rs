use std::collections::{HashMap, hash_map::Entry as E, self};
use ::a::*;
pub(in crate::m) use b as _;

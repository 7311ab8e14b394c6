//! Code of the 2015 edition, where `try` is an ordinary name.
pub mod try;

/// Reads twice through the old macro.
pub fn twice(raw: &[u8]) -> Result<u8, try::Failure> {
    let first = try!(try::first(&raw));
    let again = try::first(&raw[1..])?;
    if first == again {
        unimplemented!()
    }
    Ok(first)
}

/// Borrows a field of a record named raw.
pub fn tag(raw: &try::Record) -> &u8 {
    &raw.tag
}

/// A raw pointer through the borrow operator.
pub fn pointer(value: &u8) -> *const u8 {
    &raw const *value
}

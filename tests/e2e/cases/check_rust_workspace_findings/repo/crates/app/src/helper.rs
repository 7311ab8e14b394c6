pub(crate) fn help() {}

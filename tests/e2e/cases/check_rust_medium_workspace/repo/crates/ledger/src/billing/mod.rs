pub mod _helpers;
pub mod main;
pub mod types;

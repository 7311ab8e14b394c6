use crate::Item;

pub fn order_total(items: &[Item], rate: f64) -> f64 {
    let mut subtotal = 0.0;
    for item in items {
        if item.quantity == 0 {
            continue;
        }
        let mut price = item.price * item.quantity as f64;
        if item.discount > 0.0 {
            price -= price * item.discount;
        }
        subtotal += price;
    }
    let tax = subtotal * rate;
    let total = (subtotal + tax).round();
    log_total(total, items.len());
    total
}

fn log_total(_total: f64, _count: usize) {}

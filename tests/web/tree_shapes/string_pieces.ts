// Fragments and escape sequences of strings and of each template piece.
const plain = "no escapes" + 'single' + "";
const escaped = "tab\there \x41 \u{1F600} \0 \
continued" + 'it\'s';
const whole = `plain ${plain} middle ${escaped} tail`;
const marked = `head\n ${plain} mid\u0041dle ${escaped} ta\`il`;
const mixed = `${plain}\${not a substitution}${escaped}`;
const raw = String.raw`a\qb ${plain} \xZ`;

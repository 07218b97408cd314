// The npm receipt encoder as a POS system would use it, for labels_system.py:
//   node receipt_client.js LANGUAGE   a receipt (text, a QR code, a cut) in
//                                     LANGUAGE (esc-pos, star-prnt, star-line) on stdout
// NODE_PATH names the node_modules folder the encoder was installed in.
const ReceiptPrinterEncoder = require('@point-of-sale/receipt-printer-encoder');

const language = process.argv[2];
const encoder = new ReceiptPrinterEncoder({ language, columns: 48 });
const bytes = encoder.initialize()
    .align('center').bold(true).line('SERIALDOTS CAFE').bold(false)
    .align('left').line('Coffee                 2.50')
    .line('Cake                   3.20')
    .qrcode('https://example.com/receipt/42')
    .newline().newline()
    .cut()
    .encode();
process.stdout.write(Buffer.from(bytes));

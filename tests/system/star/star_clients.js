// The npm receipt encoder as a POS system would use it, for star_system.py:
//   node star_clients.js receipt LANGUAGE   a receipt in LANGUAGE (star-prnt or star-line)
//                                           on stdout, and on stderr (JSON) what it holds:
//                                           the picture's rows, the texts, the codes' data
// NODE_PATH names the node_modules folder the encoder was installed in.
const ReceiptPrinterEncoder = require('@point-of-sale/receipt-printer-encoder');
const [mode, language] = process.argv.slice(2);
if (mode !== 'receipt') throw new Error('mode: receipt');

// A picture of the test's own: a pattern no two rows of which are alike.
const width = 96, height = 48;
const rows = [];
const data = new Uint8ClampedArray(width * height * 4);
for (let y = 0; y < height; y++) {
    let row = '';
    for (let x = 0; x < width; x++) {
        const ink = (x * 7 + y * 13 + ((x * y) >> 3)) % 5 < 2 || x === 0 || y === height - 1;
        const i = (y * width + x) * 4;
        data[i] = data[i + 1] = data[i + 2] = ink ? 0 : 255;
        data[i + 3] = 255;
        row += ink ? '#' : '.';
    }
    rows.push(row);
}

const encoder = new ReceiptPrinterEncoder({ language, columns: 48 });
const bytes = encoder
    .initialize()
    .image({ data, width, height }, width, height, 'threshold')
    .text('LEFT TEXT').newline()
    .align('center').text('CENTRE').newline().align('left')
    .size(2, 2).text('BIG').size(1, 1).newline()
    .barcode('SD-0042', 'code128', { height: 60, width: 2, text: true }).newline()
    .barcode('590123412345', 'ean13', { height: 60, width: 3, text: true }).newline()
    .qrcode('https://example.com/star?receipt=42', { model: 2, size: 5, errorlevel: 'm' }).newline()
    .bold(true).underline(true).text('STYLED').underline(false).bold(false).newline()
    .cut()
    .encode();
process.stdout.write(Buffer.from(bytes));
process.stderr.write(JSON.stringify({
    image: { width, height, rows },
    // where each text's line stands: below the picture's rows and the empty
    // line the encoder ends a picture with, a line of 32 dots each
    texts: { left: [0, height + 32, 9 * 12, height + 56], centre: [288, height + 64], big: [height + 96, 48] },
    codes: ['SD-0042', '5901234123457', 'https://example.com/star?receipt=42'],
}));

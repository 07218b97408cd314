// The npm ZPL generators as a client would use them, for labels_system.py:
//   node zpl_clients.js jszpl             a label of text, boxes, a circle, lines,
//                                         a rotated field and barcodes, as ZPL on stdout,
//                                         and on stderr (JSON) where each thing stands
//   node zpl_clients.js z64 W H SEED      a W x H pattern as zpl-image's Z64 and ACS
//                                         ^GF fields (JSON: zpl and the pattern's rows)
// NODE_PATH names the node_modules folder the generators were installed in.
const mode = process.argv[2];

if (mode === 'jszpl') {
    const { Label, PrintDensity, PrintDensityName, Text, FontFamily, FontFamilyName, Box, Circle, Line, Barcode,
            BarcodeType, BarcodeTypeName, Raw } = require('jszpl');
    const label = new Label();
    label.printDensity = new PrintDensity(PrintDensityName['8dpmm']);
    label.width = 100;   // millimetres: 800 dots
    label.height = 150;  // 1200 dots
    const places = {};
    const add = (element, props) => { Object.assign(element, props); element.fixed = true; label.content.push(element); return element; };
    add(new Text(), { left: 20, top: 20, width: 700, height: 60, text: 'SHIP TO: FONT D', fontFamily: new FontFamily(FontFamilyName.D) });
    places.textD = [20, 20, 720, 80];
    add(new Text(), { left: 20, top: 100, width: 700, height: 80, text: 'Scalable font 0', fontFamily: new FontFamily(FontFamilyName.A),
                      characterHeight: 40, characterWidth: 40 });
    add(new Raw(), { data: '^FO20,100^A0N,50,40^FDScalable font 0^FS' });
    places.text0 = [20, 100, 720, 150];
    add(new Box(), { left: 20, top: 200, width: 300, height: 150, border: 6 });
    places.box = [20, 200, 320, 350, 6];
    add(new Box(), { left: 400, top: 200, width: 100, height: 100, fill: true });
    places.filled = [400, 200, 500, 300];
    add(new Circle(), { left: 560, top: 200, width: 150, height: 150, border: 5 });
    places.circle = [560, 200, 710, 350, 5];
    add(new Line(), { x1: 20, y1: 380, x2: 320, y2: 480, thickness: 4 });
    places.line = [20, 380, 320, 480];
    add(new Raw(), { data: '^FO700,400^A0R,40,40^FDROTATED^FS' });
    places.rotated = [700, 400];
    const codes = [
        [BarcodeTypeName.Code128, 'LABEL-12345', 20, 520],
        [BarcodeTypeName.Code39, 'CODE39TEST', 20, 680],
        [BarcodeTypeName.EAN13, '590123412345', 20, 840],
        [BarcodeTypeName.QRCode, 'https://example.com/track/123', 450, 520],
        [BarcodeTypeName.DataMatrix, 'DM-0042', 450, 850],
    ];
    for (const [type, data, left, top] of codes)
        add(new Barcode(), { left, top, width: 350, height: 120, type: new BarcodeType(type), data, maxLength: 64 });
    places.codes = codes.map(c => c[1]);
    process.stdout.write(label.generateZPL());
    process.stderr.write(JSON.stringify(places));
} else if (mode === 'z64') {
    const zplImage = require('zpl-image');
    const [w, h, seed] = process.argv.slice(3).map(Number);
    let state = seed;
    const next = () => (state = (state * 1103515245 + 12345) % 2147483648) / 2147483648;
    const rgba = new Uint8Array(w * h * 4);
    const rows = [];
    for (let y = 0; y < h; y++) {
        let row = '';
        for (let x = 0; x < w; x++) {
            // Blocks and noise, so that both compressions have runs and change.
            const black = ((x >> 3) + (y >> 2)) % 3 === 0 ? next() < 0.9 : next() < 0.2;
            const v = black ? 0 : 255;
            rgba.set([v, v, v, 255], (y * w + x) * 4);
            row += black ? '#' : '.';
        }
        rows.push(row);
    }
    const z = zplImage.rgbaToZ64(rgba, w, { notrim: true });
    const a = zplImage.rgbaToACS(rgba, w, { notrim: true });
    const gf = (r, data) => '^GFA,' + r.length + ',' + r.length + ',' + r.rowlen + ',' + data + '^FS';
    process.stdout.write(JSON.stringify({
        z64: '^XA^PW' + (w + 20) + '^LL' + (h + 20) + '^FO7,5' + gf(z, z.z64) + '^XZ',
        acs: '^XA^PW' + (w + 20) + '^LL' + (h + 20) + '^FO7,5' + gf(a, a.acs) + '^XZ',
        rows,
    }));
}

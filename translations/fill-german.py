#!/usr/bin/python3
"""One-off helper kept with the catalogue: writes the German texts into trimora_de.ts for every source text
that has none yet. Linguist edits the catalogue from then on; this records the first complete pass."""
import sys
import xml.etree.ElementTree as ET

GERMAN = {
    "at line ": "in Zeile ",
    "Please email screenshot of this message to ": "Bitte senden Sie ein Bildschirmfoto dieser Meldung an ",
    "Application Error": "Anwendungsfehler",
    "Drag and drop files here. Double-click item to remove it. Move | line to right and out of window to reveal full names.":
        "Dateien hierher ziehen. Doppelklick entfernt einen Eintrag. Die Linie | nach rechts aus dem Fenster ziehen, um ganze Namen zu sehen.",
    "Progress Bar": "Fortschritt",
    "Add File(s) - Hold Ctrl or Shift to select multiple files":
        "Datei(en) hinzufügen – Strg oder Umschalt halten, um mehrere Dateien zu wählen",
    "All Pictures (*.bmp *.gif *.jpg *.png *.ico *.wmf *.tif *.jpeg *.jpe *.jfif *.tiff *.cur *.webp *.heic *.heif *.hif *.avif *.jxl)":
        "Alle Bilder (*.bmp *.gif *.jpg *.png *.ico *.wmf *.tif *.jpeg *.jpe *.jfif *.tiff *.cur *.webp *.heic *.heif *.hif *.avif *.jxl)",
    "Save Results To This Folder": "Ergebnisse in diesem Ordner speichern",
    "Add Image File(s)": "Bilddatei(en) hinzufügen",
    "Add All File(s) In Folder": "Alle Dateien eines Ordners",
    "Clear List": "Liste leeren",
    "Load Sample/Example Files": "Beispieldateien laden",
    "Color Of Blank Space To Remove": "Farbe des zu entfernenden Rands",
    "Select Color": "Farbe wählen",
    "Start Cropping": "Zuschneiden starten",
    "Trim options": "Zuschnitt",
    "Automatic": "Automatisch",
    "Take each picture's blank colour from its outermost pixels instead of the colour chosen on the left.":
        "Die Randfarbe jedes Bildes aus seinen äußersten Pixeln nehmen statt der links gewählten Farbe.",
    "Blank colour:": "Randfarbe:",
    "Exact": "Genau",
    "Low": "Gering",
    "Normal": "Normal",
    "High": "Hoch",
    "Tolerance:": "Toleranz:",
    "Off": "Aus",
    "Isolated pixels": "Einzelne Pixel",
    "Up to N px": "Bis N px",
    "Dust:": "Staub:",
    "Dust size:": "Staubgröße:",
    "Shading": "Schattierung",
    "Compare each row and column with its own edge pixels: for pages lit unevenly and shaded frames.":
        "Jede Zeile und Spalte mit ihren eigenen Randpixeln vergleichen: für ungleichmäßig beleuchtete Seiten und schattierte Rahmen.",
    "Uneven light:": "Ungleiches Licht:",
    "Scanner edges": "Scannerkanten",
    "Thin bands along the border, apart from the content (scanner bars, page edges, dotted lines), count as margin. It can trim too much.":
        "Schmale Streifen am Rand, getrennt vom Inhalt (Scannerbalken, Seitenkanten, gepunktete Linien), gelten als Rand. Das kann zu viel abschneiden.",
    "Scans:": "Scans:",
    "Margin:": "Abstand:",
    "Top": "Oben",
    "Right": "Rechts",
    "Bottom": "Unten",
    "Left": "Links",
    "Edges trimmed:": "Beschnittene Seiten:",
    "Folder does not exist. Please select another folder.":
        "Der Ordner existiert nicht. Bitte wählen Sie einen anderen Ordner.",
    "Written: %1 (%2 × %3)": "Geschrieben: %1 (%2 × %3)",
    "Kept: %1 was already in the output folder and was left unchanged.":
        "Belassen: %1 lag schon im Ausgabeordner und blieb unverändert.",
    "Name taken: ": "Name vergeben: ",
    "Not a picture: ": "Kein Bild: ",
    "Failed: ": "Fehlgeschlagen: ",
    "Custom (%1 %)": "Eigene (%1 %)",
    "Image File(s)": "Bilddatei(en)",
    "You've selected too many files to add.": "Sie haben zu viele Dateien zum Hinzufügen gewählt.",
    'Please try adding via the "Add All" button.': "Bitte fügen Sie sie über „Alle Dateien eines Ordners“ hinzu.",
    "Enter file extension to load:": "Dateiendung der zu ladenden Dateien:",
    "(* for all files, txt for all txt files, doc for all doc files, etc.)":
        "(* für alle Dateien, txt für alle txt-Dateien, doc für alle doc-Dateien usw.)",
    "Please select folder:": "Bitte wählen Sie einen Ordner:",
    "Would you like this software to open the folder where these sample files are stored (so that you can view them before working with them)?":
        "Soll der Ordner mit den Beispieldateien geöffnet werden (damit Sie sie vor der Bearbeitung ansehen können)?",
    "Processing file: ": "Bearbeite Datei: ",
    "No files added.": "Keine Dateien hinzugefügt.",
    "Processing: ": "Bearbeite: ",
    "1 picture was not written.": "1 Bild wurde nicht geschrieben.",
    "%1 pictures were not written.": "%1 Bilder wurden nicht geschrieben.",
    "Done.": "Fertig.",
    "Please wait.. ": "Bitte warten.. ",
    "pages": "Seiten",
    "entries": "Einträgen",
    "frames": "Einzelbildern",
    " (the first of %1 %2)": " (das erste von %1 %2)",
    "all blank: written whole": "ganz leer: wird unverändert geschrieben",
    "nothing to trim": "nichts abzuschneiden",
    "source %1 → result %2": "Quelle %1 → Ergebnis %2",
    "Preview": "Vorschau",
    "Select a picture in the list to see its trim.": "Wählen Sie ein Bild in der Liste, um seinen Zuschnitt zu sehen.",
    "Stop": "Anhalten",
    "End the run after the picture being written.": "Den Lauf nach dem Bild beenden, das gerade geschrieben wird.",
    "Open Output Folder": "Ausgabeordner öffnen",
    "Working out the trim of %1 …": "Ermittle den Zuschnitt von %1 …",
    "%1 written": "%1 geschrieben",
    "%1 kept (already in the output folder)": "%1 belassen (schon im Ausgabeordner)",
    "%1 not written (result name taken by an earlier picture)":
        "%1 nicht geschrieben (Ergebnisname von einem früheren Bild belegt)",
    "%1 passed over (not pictures)": "%1 übergangen (keine Bilder)",
    "%1 failed": "%1 fehlgeschlagen",
    "%1 not written (the output folder was lost)": "%1 nicht geschrieben (der Ausgabeordner ging verloren)",
    "%1 not written (the run was stopped)": "%1 nicht geschrieben (der Lauf wurde angehalten)",
    "These results already existed in the output folder and were kept unchanged:":
        "Diese Ergebnisse lagen schon im Ausgabeordner und blieben unverändert:",
    "Not written, because an earlier picture of this run has the same result name:":
        "Nicht geschrieben, weil ein früheres Bild dieses Laufs denselben Ergebnisnamen hat:",
    "Passed over, not pictures:": "Übergangen, keine Bilder:",
    "Failed:": "Fehlgeschlagen:",
    "Not written, because the run stopped first:": "Nicht geschrieben, weil der Lauf vorher angehalten wurde:",
"Not written: the output folder was lost.": "Nicht geschrieben: der Ausgabeordner ging verloren.",
    "Not written: the run was stopped.": "Nicht geschrieben: der Lauf wurde angehalten.",
    "Not written: its result name %1 is taken by %2, which comes earlier in the list.":
        "Nicht geschrieben: sein Ergebnisname %1 ist von %2 belegt, das früher in der Liste steht.",
    "%1 already exists: done before, kept unchanged.": "%1 gibt es schon: früher erledigt, unverändert belassen.",
    "%1 could not be written: the output folder %2 cannot be written to.":
        "%1 konnte nicht geschrieben werden: in den Ausgabeordner %2 kann nicht geschrieben werden.",
    "%1 could not be written: the output folder %2 no longer exists.":
        "%1 konnte nicht geschrieben werden: den Ausgabeordner %2 gibt es nicht mehr.",
    "%1 could not be read: %2; nothing was written.": "%1 konnte nicht gelesen werden: %2; nichts wurde geschrieben.",
    "frame %1 of %2 is damaged": "Einzelbild %1 von %2 ist beschädigt",
    "page %1 of %2 cannot be read (%3)": "Seite %1 von %2 kann nicht gelesen werden (%3)",
    "%1 already exists and would be kept unchanged.": "%1 gibt es schon; es bliebe unverändert.",
    "its header has an unknown size (%1 bytes)": "sein Kopf hat eine unbekannte Größe (%1 Bytes)",
    "its header gives %1 colour planes instead of 1": "sein Kopf nennt %1 Farbebenen statt 1",
    "it has %1 bits per pixel, which Trimora does not read": "es hat %1 Bit je Pixel, die Trimora nicht liest",
    "its palette claims %1 colours, more than %2 bits per pixel can use":
        "seine Palette gibt %1 Farben an, mehr als %2 Bit je Pixel nutzen können",
    "its header gives a width of %1": "sein Kopf nennt eine Breite von %1",
    "the animation could not be read (%1)": "die Animation konnte nicht gelesen werden (%1)",
    "nothing of the animation is kept": "von der Animation bleibt nichts",
    "the animation could not be written": "die Animation konnte nicht geschrieben werden",
    "the animation ends early after frame %1": "die Animation endet vorzeitig nach Einzelbild %1",
    "frame %1 of the animation is damaged": "Einzelbild %1 der Animation ist beschädigt",
    "frame %1 of the animation is empty": "Einzelbild %1 der Animation ist leer",
    "frame %1 of the animation has no colours": "Einzelbild %1 der Animation hat keine Farben",
    "the animation could not be written (%1)": "die Animation konnte nicht geschrieben werden (%1)",
    "a GIF holds at most 65535 x 65535 pixels": "ein GIF fasst höchstens 65535 x 65535 Pixel",
    "libheif error %1": "libheif-Fehler %1",
    "the picture holds no pixels": "das Bild enthält keine Pixel",
    "not enough memory for %1 x %2 pixels": "nicht genug Speicher für %1 x %2 Pixel",
    "not enough memory to encode the picture": "nicht genug Speicher, um das Bild zu kodieren",
    "no %1 encoder is installed (%2)": "kein %1-Kodierer ist installiert (%2)",
    "the %1 encoder refused this picture (%2)": "der %1-Kodierer lehnte dieses Bild ab (%2)",
    "the JPEG encoder refused this picture: %1": "der JPEG-Kodierer lehnte dieses Bild ab: %1",
    "the JPEG XL decoder could not start": "der JPEG-XL-Dekodierer konnte nicht starten",
    "damaged JPEG XL data": "beschädigte JPEG-XL-Daten",
    "the file ends before the picture does": "die Datei endet vor dem Bild",
    "the file holds no picture": "die Datei enthält kein Bild",
    "the JPEG XL encoder refused this picture (%1)": "der JPEG-XL-Kodierer lehnte dieses Bild ab (%1)",
    "%1 is %2 x %3 pixels; the largest picture Trimora reads has 400 megapixels (20000 x 20000).":
        "%1 hat %2 x %3 Pixel; das größte Bild, das Trimora liest, hat 400 Megapixel (20000 x 20000).",
    "its first frame is empty": "sein erstes Einzelbild ist leer",
    "damaged picture data": "beschädigte Bilddaten",
    "%1 is empty.": "%1 ist leer.",
    "%1 could not be read: entry %2 of the icon is damaged.":
        "%1 konnte nicht gelesen werden: Eintrag %2 des Symbols ist beschädigt.",
    "%1 could not be read: %2.": "%1 konnte nicht gelesen werden: %2.",
    "%1 is not a picture in a format Trimora reads.": "%1 ist kein Bild in einem Format, das Trimora liest.",
    "%1 could not be read: its run-length data runs past the picture's edge.":
        "%1 konnte nicht gelesen werden: seine Lauflängendaten reichen über den Bildrand hinaus.",
    "%1 could not be read: it uses colours its palette does not hold.":
        "%1 konnte nicht gelesen werden: es nutzt Farben, die seine Palette nicht enthält.",
    "%1 was not read: the run was stopped.": "%1 wurde nicht gelesen: der Lauf wurde angehalten.",
    "%1 could not be read: its TIFF header gives no valid size.":
        "%1 konnte nicht gelesen werden: sein TIFF-Kopf nennt keine gültige Größe.",
    "%1 could not be opened: %2.": "%1 konnte nicht geöffnet werden: %2.",
    "%1 is a folder, not a picture.": "%1 ist ein Ordner, kein Bild.",
    "%1-bit with transparency": "%1 Bit mit Transparenz",
    "the %1 encoder refused this picture (%2 x %3 pixels, %4)":
        "der %1-Kodierer lehnte dieses Bild ab (%2 x %3 Pixel, %4)",
    "the file system gave no reason (is the disk full?)": "das Dateisystem nannte keinen Grund (ist der Datenträger voll?)",
    "%1 already exists and was kept unchanged.": "%1 gibt es schon; es blieb unverändert.",
    "%1 could not be written: %2.": "%1 konnte nicht geschrieben werden: %2.",
    "it holds no picture data": "es enthält keine Bilddaten",
    "its %1 of %2 MB is larger than Trimora reads": "sein %1 von %2 MB ist größer, als Trimora liest",
    "part %1 of its data cannot be decoded": "Teil %1 seiner Daten kann nicht dekodiert werden",
    "it is a TIFF of %1-bit floating-point samples, which Trimora does not read":
        "es ist ein TIFF mit %1-Bit-Gleitkommawerten, die Trimora nicht liest",
    "it is a TIFF of %1-bit samples, which Trimora does not read":
        "es ist ein TIFF mit %1-Bit-Werten, die Trimora nicht liest",
    "damaged TIFF data (%1)": "beschädigte TIFF-Daten (%1)",
    "it is a TIFF that Trimora does not read (%1)": "es ist ein TIFF, das Trimora nicht liest (%1)",
    "damaged TIFF data": "beschädigte TIFF-Daten",
    "a TIFF without a valid size": "ein TIFF ohne gültige Größe",
    "the TIFF encoder could not start": "der TIFF-Kodierer konnte nicht starten",
    "not enough memory to write the page": "nicht genug Speicher, um die Seite zu schreiben",
    "the TIFF encoder refused the page's layout": "der TIFF-Kodierer lehnte den Aufbau der Seite ab",
    "the TIFF encoder refused the page": "der TIFF-Kodierer lehnte die Seite ab",
    "the TIFF encoder could not end the page": "der TIFF-Kodierer konnte die Seite nicht abschließen",
    "the animation could not be read": "die Animation konnte nicht gelesen werden",
    "the WebP encoder could not start": "der WebP-Kodierer konnte nicht starten",
    "the WebP encoder refused frame %1 (%2)": "der WebP-Kodierer lehnte Einzelbild %1 ab (%2)",
    "the animation ends after frame %1 of %2": "die Animation endet nach Einzelbild %1 von %2",
    "the WebP encoder could not finish (%1)": "der WebP-Kodierer konnte nicht abschließen (%1)",
    "The metafile renderer %1 could not be started: %2.": "Der Metadatei-Zeichner %1 konnte nicht gestartet werden: %2.",
    "The run was stopped while the metafile was rendered.": "Der Lauf wurde angehalten, während die Metadatei gezeichnet wurde.",
    "The Windows Metafile took longer than %1 seconds to render and was given up.":
        "Die Windows-Metadatei brauchte länger als %1 Sekunden zum Zeichnen und wurde aufgegeben.",
    "The Windows Metafile made the renderer fail (it is damaged or hostile).":
        "Die Windows-Metadatei brachte den Zeichner zum Absturz (sie ist beschädigt oder bösartig).",
    "The Windows Metafile could not be rendered.": "Die Windows-Metadatei konnte nicht gezeichnet werden.",
    "The metafile renderer gave no picture.": "Der Metadatei-Zeichner lieferte kein Bild.",
    "The metafile renderer gave a damaged picture.": "Der Metadatei-Zeichner lieferte ein beschädigtes Bild.",
    "There is not enough memory for a %1 x %2 picture.": "Es gibt nicht genug Speicher für ein Bild von %1 x %2.",
    'The setting "%1" could not be saved: the settings store refused the write (%2).':
        "Die Einstellung „%1“ konnte nicht gespeichert werden: der Einstellungsspeicher lehnte das Schreiben ab (%2).",
    'Type mismatch: the stored colour "%1" is not a number': "Typen unverträglich: die gespeicherte Farbe „%1“ ist keine Zahl",
    "Invalid procedure call or argument": "Ungültiger Prozeduraufruf oder ungültiges Argument",
    "Try 'trimora-cli --help' for more information.": "Mehr dazu mit 'trimora-cli --help'.",
    '--output needs a folder': '--output braucht einen Ordner',
    '--color needs #RRGGBB, RRGGBB, a colour name or auto': '--color braucht #RRGGBB, RRGGBB, einen Farbnamen oder auto',
    '--tolerance needs a percentage from 0 to 100': '--tolerance braucht einen Prozentwert von 0 bis 100',
    '--dust needs off, isolated or a size in pixels from 1 to 10000': '--dust braucht off, isolated oder eine Größe in Pixeln von 1 bis 10000',
    '--margin needs a number of pixels from 0 to 100000': '--margin braucht eine Pixelzahl von 0 bis 100000',
    '--edges needs a list of top, right, bottom and left, separated by commas': '--edges braucht eine Liste aus top, right, bottom und left, durch Kommas getrennt',
    '--edges needs at least one of top, right, bottom and left': '--edges braucht mindestens eines von top, right, bottom und left',
    '--jobs needs a number from 1 to 256': '--jobs braucht eine Zahl von 1 bis 256',
    '-0 goes with --files-from': '-0 gehört zu --files-from',
    '--files-from needs a file, or - for standard input': '--files-from braucht eine Datei oder - für die Standardeingabe',
    '--report needs a file, or - for standard output': '--report braucht eine Datei oder - für die Standardausgabe',
    '--shard needs K/N with 1 <= K <= N': '--shard braucht K/N mit 1 <= K <= N',
    '--output DIR is required': '--output ORDNER ist nötig',
    'the output folder %1 does not exist': 'den Ausgabeordner %1 gibt es nicht',
    'no picture or folder given': 'kein Bild und kein Ordner angegeben',
    '%1: skipped, not a picture': '%1: übergangen, kein Bild',
    '%1: skipped, the folder cannot be read': '%1: übergangen, der Ordner kann nicht gelesen werden',
    '%1: no such file or folder': '%1: keine solche Datei und kein solcher Ordner',
    '%1 cannot be opened: its name is not valid UTF-8.': '%1 kann nicht geöffnet werden: sein Name ist kein gültiges UTF-8.',
    'the list %1 cannot be read: %2': 'die Liste %1 kann nicht gelesen werden: %2',
    'the report %1 cannot be written': 'der Bericht %1 kann nicht geschrieben werden',
    'the report %1 could not be written in full': 'der Bericht %1 konnte nicht vollständig geschrieben werden',
    'the output folder was lost; 1 picture was not written': 'der Ausgabeordner ging verloren; 1 Bild wurde nicht geschrieben',
    'the output folder was lost; %1 pictures were not written': 'der Ausgabeordner ging verloren; %1 Bilder wurden nicht geschrieben',
    '%1 would be written': '%1 würden geschrieben',
    ', %1 done before': ', %1 schon erledigt',
    ', %1 failed': ', %1 fehlgeschlagen',
    ', %1 skipped': ', %1 übergangen',
    ', %1 seconds': ', %1 Sekunden',
    ' (interrupted)': ' (unterbrochen)',
}

# The command line's help, one text.
USAGE_DE = 'Aufruf: trimora-cli [OPTIONEN] --output ORDNER PFAD...\n  oder: trimora-cli [OPTIONEN] --output ORDNER --files-from DATEI [-0]\nSchneidet den leeren Rand von Bildern ab und schreibt jedes Ergebnis unter dem Grundnamen des Bildes in\nORDNER, in seinem Format. Ein PFAD, der ein Ordner ist, fügt jede Datei seines Baums hinzu (Namen, die\nmit "~" beginnen, versteckte Einträge und verlinkte Ordner ausgenommen). Eine vorhandene Datei wird nie\nersetzt.\n\nGelesene Formate: JPEG (Grau, RGB, CMYK), PNG, GIF (animiert), TIFF (mehrseitig), BMP, ICO, CUR, WMF,\nWebP, HEIC/HEIF, AVIF, JPEG XL. Geschrieben wie die Quelle, nach ihrer Endung: .jpg .jpeg .jpe .jfif ->\nJPEG, kodiert wie die Quelle; .png; .gif mit jedem Einzelbild; .tif .tiff mit jeder Seite; .ico und .cur\nmit jedem Eintrag; .webp mit jedem Einzelbild; .heic .heif .hif -> HEIC; .avif; .jxl; sonst -> BMP.\n\n  --output ORDNER  Ordner für die Ergebnisse (nötig; muss vorhanden sein)\n  --color FARBE    Randfarbe: #RRGGBB, RRGGBB, ein Farbname oder auto für den Median der äußersten\n                   Pixel jedes Bildes (Vorgabe: weiß)\n  --tolerance P    ein Pixel ist leer, solange kein Kanal um mehr als P % des Vollausschlags von\n                   der Randfarbe abweicht, 0 bis 100 (Vorgabe 0: genau; auch --fuzz, P oder P%)\n  --dust MODUS     Staub im Rand übergehen: off, isolated (einzelne Pixel und Paare; Linien von\n                   einem Pixel bleiben) oder N (auch Inseln bis N Pixel Dicke, getrennt vom\n                   Inhalt) (Vorgabe off)\n  --shading        jede Zeile und Spalte mit ihren eigenen Randpixeln vergleichen (ungleich\n                   beleuchtete Seiten, schattierte Rahmen)\n  --scanner-edges  schmale Streifen am Rand, getrennt vom Inhalt (Scannerbalken, Seitenkanten,\n                   gepunktete Linien), gelten als Rand; das kann zu viel abschneiden\n  --margin N       Pixel, die um den Inhalt stehen bleiben, innerhalb des Bildes (Vorgabe 0)\n  --edges LISTE    die beschnittenen Seiten, beliebige aus top,right,bottom,left (Vorgabe: alle)\n  --jobs N         gleichzeitig beschnittene Bilder (Vorgabe: die Zahl der Kerne)\n  --files-from DATEI  die Pfade aus DATEI nehmen (- für die Standardeingabe), einer je Zeile\n  -0, --null       die Pfade von --files-from enden mit einem NUL-Byte, wie find -print0 sie schreibt\n  --report DATEI   ein JSON-Objekt je Bild, eines je Zeile, sobald es fertig ist (- für die\n                   Standardausgabe, die dann nichts anderes enthält); die Felder stehen unten\n  --dry-run        jedes Rechteck ermitteln und melden; nichts schreiben\n  --skip-existing  ein Ergebnis, das schon in ORDNER liegt, gilt als erledigt (gemeldet als kept,\n                   Exit-Status 0): ein unterbrochener Lauf wird durch denselben Befehl fortgesetzt\n  --shard K/N      nur den K-ten von N Teilen der Bilder nehmen (1 <= K <= N), gewählt nach einem\n                   Hash jedes Pfades, so dass ein Teil bei anderer Reihenfolge der Liste gleich bleibt\n  --quiet          keine Fortschrittszeile und keine Zusammenfassung\n  --help           diesen Text zeigen\n  --version        die Version zeigen\n\nJedes Ergebnis erscheint auf der Standardausgabe als QUELLE -> ERGEBNIS BREITExHÖHE+X+Y (X und Y: wo\nder behaltene Teil in der Quelle beginnt, aufrecht), jeder Fehler auf der Standardfehlerausgabe als\nQUELLE: Grund, in der Reihenfolge, in der sie fertig werden.\nExit-Status: 0, wenn jedes Bild geschrieben (oder, mit --skip-existing, erledigt vorgefunden) wurde,\n1, wenn eines scheiterte, 2 bei einem Aufruffehler, 130 bei Unterbrechung.\n\nFelder des Berichts (--report): source, result (null, wenn keines), verdict (written, planned bei\n--dry-run, kept, name-taken, not-a-picture, read-failed, write-failed, stopped), passed_over (eine\nNicht-Bild-Datei in einem Ordner), source_width, source_height, result_width, result_height (0, wenn\nunbekannt), kept ({x, y, width, height} des behaltenen Teils der Quelle, aufrecht; null, wenn keiner),\nframes (Einzelbilder, Seiten oder Einträge), all_blank, message (leer, wenn geschrieben), seconds\n(benötigte Zeit). Bytes eines Pfades, die kein UTF-8 sind, werden als \\xHH geschrieben.\n'

tree = ET.parse(sys.argv[1])
missing = []
for message in tree.iter("message"):
    source = message.find("source").text
    translation = message.find("translation")
    if source in GERMAN:
        translation.text = GERMAN[source]
        translation.attrib.pop("type", None)
    elif source.startswith("Usage: trimora-cli"):
        translation.text = USAGE_DE
        translation.attrib.pop("type", None)
    elif translation.get("type") == "unfinished":
        missing.append(source)
tree.write(sys.argv[1], encoding="utf-8", xml_declaration=True)
if missing:
    sys.exit("no German text for: " + "; ".join(missing))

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
}

tree = ET.parse(sys.argv[1])
missing = []
for message in tree.iter("message"):
    source = message.find("source").text
    translation = message.find("translation")
    if source in GERMAN:
        translation.text = GERMAN[source]
        translation.attrib.pop("type", None)
    elif translation.get("type") == "unfinished":
        missing.append(source)
tree.write(sys.argv[1], encoding="utf-8", xml_declaration=True)
if missing:
    sys.exit("no German text for: " + "; ".join(missing))

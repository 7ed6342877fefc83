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

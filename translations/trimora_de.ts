<?xml version='1.0' encoding='utf-8'?>
<TS version="2.1" language="de_DE">
<context>
    <name>trimora</name>
    <message>
        <source>Not written: the output folder was lost.</source>
        <translation>Nicht geschrieben: der Ausgabeordner ging verloren.</translation>
    </message>
    <message>
        <source>Not written: the run was stopped.</source>
        <translation>Nicht geschrieben: der Lauf wurde angehalten.</translation>
    </message>
    <message>
        <source>Not written: its result name %1 is taken by %2, which comes earlier in the list.</source>
        <translation>Nicht geschrieben: sein Ergebnisname %1 ist von %2 belegt, das früher in der Liste steht.</translation>
    </message>
    <message>
        <source>%1 already exists: done before, kept unchanged.</source>
        <translation>%1 gibt es schon: früher erledigt, unverändert belassen.</translation>
    </message>
    <message>
        <source>%1 could not be written: the output folder %2 cannot be written to.</source>
        <translation>%1 konnte nicht geschrieben werden: in den Ausgabeordner %2 kann nicht geschrieben werden.</translation>
    </message>
    <message>
        <source>%1 could not be written: the output folder %2 no longer exists.</source>
        <translation>%1 konnte nicht geschrieben werden: den Ausgabeordner %2 gibt es nicht mehr.</translation>
    </message>
    <message>
        <source>%1 could not be read: %2; nothing was written.</source>
        <translation>%1 konnte nicht gelesen werden: %2; nichts wurde geschrieben.</translation>
    </message>
    <message>
        <source>frame %1 of %2 is damaged</source>
        <translation>Einzelbild %1 von %2 ist beschädigt</translation>
    </message>
    <message>
        <source>page %1 of %2 cannot be read (%3)</source>
        <translation>Seite %1 von %2 kann nicht gelesen werden (%3)</translation>
    </message>
    <message>
        <source>%1 already exists and would be kept unchanged.</source>
        <translation>%1 gibt es schon; es bliebe unverändert.</translation>
    </message>
    <message>
        <source>its header has an unknown size (%1 bytes)</source>
        <translation>sein Kopf hat eine unbekannte Größe (%1 Bytes)</translation>
    </message>
    <message>
        <source>its header gives %1 colour planes instead of 1</source>
        <translation>sein Kopf nennt %1 Farbebenen statt 1</translation>
    </message>
    <message>
        <source>it has %1 bits per pixel, which Trimora does not read</source>
        <translation>es hat %1 Bit je Pixel, die Trimora nicht liest</translation>
    </message>
    <message>
        <source>its palette claims %1 colours, more than %2 bits per pixel can use</source>
        <translation>seine Palette gibt %1 Farben an, mehr als %2 Bit je Pixel nutzen können</translation>
    </message>
    <message>
        <source>its header gives a width of %1</source>
        <translation>sein Kopf nennt eine Breite von %1</translation>
    </message>
    <message>
        <source>the animation could not be read (%1)</source>
        <translation>die Animation konnte nicht gelesen werden (%1)</translation>
    </message>
    <message>
        <source>nothing of the animation is kept</source>
        <translation>von der Animation bleibt nichts</translation>
    </message>
    <message>
        <source>the animation could not be written</source>
        <translation>die Animation konnte nicht geschrieben werden</translation>
    </message>
    <message>
        <source>the animation ends early after frame %1</source>
        <translation>die Animation endet vorzeitig nach Einzelbild %1</translation>
    </message>
    <message>
        <source>frame %1 of the animation is damaged</source>
        <translation>Einzelbild %1 der Animation ist beschädigt</translation>
    </message>
    <message>
        <source>frame %1 of the animation is empty</source>
        <translation>Einzelbild %1 der Animation ist leer</translation>
    </message>
    <message>
        <source>frame %1 of the animation has no colours</source>
        <translation>Einzelbild %1 der Animation hat keine Farben</translation>
    </message>
    <message>
        <source>the animation could not be written (%1)</source>
        <translation>die Animation konnte nicht geschrieben werden (%1)</translation>
    </message>
    <message>
        <source>a GIF holds at most 65535 x 65535 pixels</source>
        <translation>ein GIF fasst höchstens 65535 x 65535 Pixel</translation>
    </message>
    <message>
        <source>libheif error %1</source>
        <translation>libheif-Fehler %1</translation>
    </message>
    <message>
        <source>the picture holds no pixels</source>
        <translation>das Bild enthält keine Pixel</translation>
    </message>
    <message>
        <source>not enough memory for %1 x %2 pixels</source>
        <translation>nicht genug Speicher für %1 x %2 Pixel</translation>
    </message>
    <message>
        <source>not enough memory to encode the picture</source>
        <translation>nicht genug Speicher, um das Bild zu kodieren</translation>
    </message>
    <message>
        <source>no %1 encoder is installed (%2)</source>
        <translation>kein %1-Kodierer ist installiert (%2)</translation>
    </message>
    <message>
        <source>the %1 encoder refused this picture (%2)</source>
        <translation>der %1-Kodierer lehnte dieses Bild ab (%2)</translation>
    </message>
    <message>
        <source>the JPEG encoder refused this picture: %1</source>
        <translation>der JPEG-Kodierer lehnte dieses Bild ab: %1</translation>
    </message>
    <message>
        <source>the JPEG XL decoder could not start</source>
        <translation>der JPEG-XL-Dekodierer konnte nicht starten</translation>
    </message>
    <message>
        <source>damaged JPEG XL data</source>
        <translation>beschädigte JPEG-XL-Daten</translation>
    </message>
    <message>
        <source>the file ends before the picture does</source>
        <translation>die Datei endet vor dem Bild</translation>
    </message>
    <message>
        <source>the file holds no picture</source>
        <translation>die Datei enthält kein Bild</translation>
    </message>
    <message>
        <source>the JPEG XL encoder refused this picture (%1)</source>
        <translation>der JPEG-XL-Kodierer lehnte dieses Bild ab (%1)</translation>
    </message>
    <message>
        <source>%1 is %2 x %3 pixels; the largest picture Trimora reads has 400 megapixels (20000 x 20000).</source>
        <translation>%1 hat %2 x %3 Pixel; das größte Bild, das Trimora liest, hat 400 Megapixel (20000 x 20000).</translation>
    </message>
    <message>
        <source>its first frame is empty</source>
        <translation>sein erstes Einzelbild ist leer</translation>
    </message>
    <message>
        <source>damaged picture data</source>
        <translation>beschädigte Bilddaten</translation>
    </message>
    <message>
        <source>%1 is empty.</source>
        <translation>%1 ist leer.</translation>
    </message>
    <message>
        <source>%1 could not be read: entry %2 of the icon is damaged.</source>
        <translation>%1 konnte nicht gelesen werden: Eintrag %2 des Symbols ist beschädigt.</translation>
    </message>
    <message>
        <source>%1 could not be read: %2.</source>
        <translation>%1 konnte nicht gelesen werden: %2.</translation>
    </message>
    <message>
        <source>%1 is not a picture in a format Trimora reads.</source>
        <translation>%1 ist kein Bild in einem Format, das Trimora liest.</translation>
    </message>
    <message>
        <source>%1 could not be read: its run-length data runs past the picture's edge.</source>
        <translation>%1 konnte nicht gelesen werden: seine Lauflängendaten reichen über den Bildrand hinaus.</translation>
    </message>
    <message>
        <source>%1 could not be read: it uses colours its palette does not hold.</source>
        <translation>%1 konnte nicht gelesen werden: es nutzt Farben, die seine Palette nicht enthält.</translation>
    </message>
    <message>
        <source>%1 was not read: the run was stopped.</source>
        <translation>%1 wurde nicht gelesen: der Lauf wurde angehalten.</translation>
    </message>
    <message>
        <source>%1 could not be read: its TIFF header gives no valid size.</source>
        <translation>%1 konnte nicht gelesen werden: sein TIFF-Kopf nennt keine gültige Größe.</translation>
    </message>
    <message>
        <source>%1 could not be opened: %2.</source>
        <translation>%1 konnte nicht geöffnet werden: %2.</translation>
    </message>
    <message>
        <source>%1 is a folder, not a picture.</source>
        <translation>%1 ist ein Ordner, kein Bild.</translation>
    </message>
    <message>
        <source>%1-bit with transparency</source>
        <translation>%1 Bit mit Transparenz</translation>
    </message>
    <message>
        <source>the %1 encoder refused this picture (%2 x %3 pixels, %4)</source>
        <translation>der %1-Kodierer lehnte dieses Bild ab (%2 x %3 Pixel, %4)</translation>
    </message>
    <message>
        <source>the file system gave no reason (is the disk full?)</source>
        <translation>das Dateisystem nannte keinen Grund (ist der Datenträger voll?)</translation>
    </message>
    <message>
        <source>%1 already exists and was kept unchanged.</source>
        <translation>%1 gibt es schon; es blieb unverändert.</translation>
    </message>
    <message>
        <source>%1 could not be written: %2.</source>
        <translation>%1 konnte nicht geschrieben werden: %2.</translation>
    </message>
    <message>
        <source>it holds no picture data</source>
        <translation>es enthält keine Bilddaten</translation>
    </message>
    <message>
        <source>its %1 of %2 MB is larger than Trimora reads</source>
        <translation>sein %1 von %2 MB ist größer, als Trimora liest</translation>
    </message>
    <message>
        <source>part %1 of its data cannot be decoded</source>
        <translation>Teil %1 seiner Daten kann nicht dekodiert werden</translation>
    </message>
    <message>
        <source>it is a TIFF of %1-bit floating-point samples, which Trimora does not read</source>
        <translation>es ist ein TIFF mit %1-Bit-Gleitkommawerten, die Trimora nicht liest</translation>
    </message>
    <message>
        <source>it is a TIFF of %1-bit samples, which Trimora does not read</source>
        <translation>es ist ein TIFF mit %1-Bit-Werten, die Trimora nicht liest</translation>
    </message>
    <message>
        <source>damaged TIFF data (%1)</source>
        <translation>beschädigte TIFF-Daten (%1)</translation>
    </message>
    <message>
        <source>it is a TIFF that Trimora does not read (%1)</source>
        <translation>es ist ein TIFF, das Trimora nicht liest (%1)</translation>
    </message>
    <message>
        <source>damaged TIFF data</source>
        <translation>beschädigte TIFF-Daten</translation>
    </message>
    <message>
        <source>a TIFF without a valid size</source>
        <translation>ein TIFF ohne gültige Größe</translation>
    </message>
    <message>
        <source>the TIFF encoder could not start</source>
        <translation>der TIFF-Kodierer konnte nicht starten</translation>
    </message>
    <message>
        <source>not enough memory to write the page</source>
        <translation>nicht genug Speicher, um die Seite zu schreiben</translation>
    </message>
    <message>
        <source>the TIFF encoder refused the page's layout</source>
        <translation>der TIFF-Kodierer lehnte den Aufbau der Seite ab</translation>
    </message>
    <message>
        <source>the TIFF encoder refused the page</source>
        <translation>der TIFF-Kodierer lehnte die Seite ab</translation>
    </message>
    <message>
        <source>the TIFF encoder could not end the page</source>
        <translation>der TIFF-Kodierer konnte die Seite nicht abschließen</translation>
    </message>
    <message>
        <source>the animation could not be read</source>
        <translation>die Animation konnte nicht gelesen werden</translation>
    </message>
    <message>
        <source>the WebP encoder could not start</source>
        <translation>der WebP-Kodierer konnte nicht starten</translation>
    </message>
    <message>
        <source>the WebP encoder refused frame %1 (%2)</source>
        <translation>der WebP-Kodierer lehnte Einzelbild %1 ab (%2)</translation>
    </message>
    <message>
        <source>the animation ends after frame %1 of %2</source>
        <translation>die Animation endet nach Einzelbild %1 von %2</translation>
    </message>
    <message>
        <source>the WebP encoder could not finish (%1)</source>
        <translation>der WebP-Kodierer konnte nicht abschließen (%1)</translation>
    </message>
    <message>
        <source>The metafile renderer %1 could not be started: %2.</source>
        <translation>Der Metadatei-Zeichner %1 konnte nicht gestartet werden: %2.</translation>
    </message>
    <message>
        <source>The run was stopped while the metafile was rendered.</source>
        <translation>Der Lauf wurde angehalten, während die Metadatei gezeichnet wurde.</translation>
    </message>
    <message>
        <source>The Windows Metafile took longer than %1 seconds to render and was given up.</source>
        <translation>Die Windows-Metadatei brauchte länger als %1 Sekunden zum Zeichnen und wurde aufgegeben.</translation>
    </message>
    <message>
        <source>The Windows Metafile made the renderer fail (it is damaged or hostile).</source>
        <translation>Die Windows-Metadatei brachte den Zeichner zum Absturz (sie ist beschädigt oder bösartig).</translation>
    </message>
    <message>
        <source>The Windows Metafile could not be rendered.</source>
        <translation>Die Windows-Metadatei konnte nicht gezeichnet werden.</translation>
    </message>
    <message>
        <source>The metafile renderer gave no picture.</source>
        <translation>Der Metadatei-Zeichner lieferte kein Bild.</translation>
    </message>
    <message>
        <source>The metafile renderer gave a damaged picture.</source>
        <translation>Der Metadatei-Zeichner lieferte ein beschädigtes Bild.</translation>
    </message>
    <message>
        <source>There is not enough memory for a %1 x %2 picture.</source>
        <translation>Es gibt nicht genug Speicher für ein Bild von %1 x %2.</translation>
    </message>
    <message>
        <source>The setting "%1" could not be saved: the settings store refused the write (%2).</source>
        <translation>Die Einstellung „%1“ konnte nicht gespeichert werden: der Einstellungsspeicher lehnte das Schreiben ab (%2).</translation>
    </message>
    <message>
        <source>Type mismatch: the stored colour "%1" is not a number</source>
        <translation>Typen unverträglich: die gespeicherte Farbe „%1“ ist keine Zahl</translation>
    </message>
    <message>
        <source>Invalid procedure call or argument</source>
        <translation>Ungültiger Prozeduraufruf oder ungültiges Argument</translation>
    </message>
</context>
<context>
    <name>trimora::ErrorTrap</name>
    <message>
        <source>at line </source>
        <translation>in Zeile </translation>
    </message>
    <message>
        <source>Please email screenshot of this message to </source>
        <translation>Bitte senden Sie ein Bildschirmfoto dieser Meldung an </translation>
    </message>
    <message>
        <source>Application Error</source>
        <translation>Anwendungsfehler</translation>
    </message>
</context>
<context>
    <name>trimora::Form1</name>
    <message>
        <source>Drag and drop files here. Double-click item to remove it. Move | line to right and out of window to reveal full names.</source>
        <translation>Dateien hierher ziehen. Doppelklick entfernt einen Eintrag. Die Linie | nach rechts aus dem Fenster ziehen, um ganze Namen zu sehen.</translation>
    </message>
    <message>
        <source>Progress Bar</source>
        <translation>Fortschritt</translation>
    </message>
    <message>
        <source>Add File(s) - Hold Ctrl or Shift to select multiple files</source>
        <translation>Datei(en) hinzufügen – Strg oder Umschalt halten, um mehrere Dateien zu wählen</translation>
    </message>
    <message>
        <source>All Pictures (*.bmp *.gif *.jpg *.png *.ico *.wmf *.tif *.jpeg *.jpe *.jfif *.tiff *.cur *.webp *.heic *.heif *.hif *.avif *.jxl)</source>
        <translation>Alle Bilder (*.bmp *.gif *.jpg *.png *.ico *.wmf *.tif *.jpeg *.jpe *.jfif *.tiff *.cur *.webp *.heic *.heif *.hif *.avif *.jxl)</translation>
    </message>
    <message>
        <source>Save Results To This Folder</source>
        <translation>Ergebnisse in diesem Ordner speichern</translation>
    </message>
    <message>
        <source>Add Image File(s)</source>
        <translation>Bilddatei(en) hinzufügen</translation>
    </message>
    <message>
        <source>Add All File(s) In Folder</source>
        <translation>Alle Dateien eines Ordners</translation>
    </message>
    <message>
        <source>Clear List</source>
        <translation>Liste leeren</translation>
    </message>
    <message>
        <source>Load Sample/Example Files</source>
        <translation>Beispieldateien laden</translation>
    </message>
    <message>
        <source>Color Of Blank Space To Remove</source>
        <translation>Farbe des zu entfernenden Rands</translation>
    </message>
    <message>
        <source>Select Color</source>
        <translation>Farbe wählen</translation>
    </message>
    <message>
        <source>Start Cropping</source>
        <translation>Zuschneiden starten</translation>
    </message>
    <message>
        <source>Trim options</source>
        <translation>Zuschnitt</translation>
    </message>
    <message>
        <source>Automatic</source>
        <translation>Automatisch</translation>
    </message>
    <message>
        <source>Take each picture's blank colour from its outermost pixels instead of the colour chosen on the left.</source>
        <translation>Die Randfarbe jedes Bildes aus seinen äußersten Pixeln nehmen statt der links gewählten Farbe.</translation>
    </message>
    <message>
        <source>Blank colour:</source>
        <translation>Randfarbe:</translation>
    </message>
    <message>
        <source>Exact</source>
        <translation>Genau</translation>
    </message>
    <message>
        <source>Low</source>
        <translation>Gering</translation>
    </message>
    <message>
        <source>Normal</source>
        <translation>Normal</translation>
    </message>
    <message>
        <source>High</source>
        <translation>Hoch</translation>
    </message>
    <message>
        <source>Tolerance:</source>
        <translation>Toleranz:</translation>
    </message>
    <message>
        <source>Off</source>
        <translation>Aus</translation>
    </message>
    <message>
        <source>Isolated pixels</source>
        <translation>Einzelne Pixel</translation>
    </message>
    <message>
        <source>Up to N px</source>
        <translation>Bis N px</translation>
    </message>
    <message>
        <source>Dust:</source>
        <translation>Staub:</translation>
    </message>
    <message>
        <source>Dust size:</source>
        <translation>Staubgröße:</translation>
    </message>
    <message>
        <source>Shading</source>
        <translation>Schattierung</translation>
    </message>
    <message>
        <source>Compare each row and column with its own edge pixels: for pages lit unevenly and shaded frames.</source>
        <translation>Jede Zeile und Spalte mit ihren eigenen Randpixeln vergleichen: für ungleichmäßig beleuchtete Seiten und schattierte Rahmen.</translation>
    </message>
    <message>
        <source>Uneven light:</source>
        <translation>Ungleiches Licht:</translation>
    </message>
    <message>
        <source>Scanner edges</source>
        <translation>Scannerkanten</translation>
    </message>
    <message>
        <source>Thin bands along the border, apart from the content (scanner bars, page edges, dotted lines), count as margin. It can trim too much.</source>
        <translation>Schmale Streifen am Rand, getrennt vom Inhalt (Scannerbalken, Seitenkanten, gepunktete Linien), gelten als Rand. Das kann zu viel abschneiden.</translation>
    </message>
    <message>
        <source>Scans:</source>
        <translation>Scans:</translation>
    </message>
    <message>
        <source>Margin:</source>
        <translation>Abstand:</translation>
    </message>
    <message>
        <source>Top</source>
        <translation>Oben</translation>
    </message>
    <message>
        <source>Right</source>
        <translation>Rechts</translation>
    </message>
    <message>
        <source>Bottom</source>
        <translation>Unten</translation>
    </message>
    <message>
        <source>Left</source>
        <translation>Links</translation>
    </message>
    <message>
        <source>Edges trimmed:</source>
        <translation>Beschnittene Seiten:</translation>
    </message>
    <message>
        <source>Folder does not exist. Please select another folder.</source>
        <translation>Der Ordner existiert nicht. Bitte wählen Sie einen anderen Ordner.</translation>
    </message>
    <message>
        <source>Written: %1 (%2 × %3)</source>
        <translation>Geschrieben: %1 (%2 × %3)</translation>
    </message>
    <message>
        <source>Kept: %1 was already in the output folder and was left unchanged.</source>
        <translation>Belassen: %1 lag schon im Ausgabeordner und blieb unverändert.</translation>
    </message>
    <message>
        <source>Name taken: </source>
        <translation>Name vergeben: </translation>
    </message>
    <message>
        <source>Not a picture: </source>
        <translation>Kein Bild: </translation>
    </message>
    <message>
        <source>Failed: </source>
        <translation>Fehlgeschlagen: </translation>
    </message>
    <message>
        <source>Custom (%1 %)</source>
        <translation>Eigene (%1 %)</translation>
    </message>
    <message>
        <source>Image File(s)</source>
        <translation>Bilddatei(en)</translation>
    </message>
    <message>
        <source>You've selected too many files to add.</source>
        <translation>Sie haben zu viele Dateien zum Hinzufügen gewählt.</translation>
    </message>
    <message>
        <source>Please try adding via the "Add All" button.</source>
        <translation>Bitte fügen Sie sie über „Alle Dateien eines Ordners“ hinzu.</translation>
    </message>
    <message>
        <source>Enter file extension to load:</source>
        <translation>Dateiendung der zu ladenden Dateien:</translation>
    </message>
    <message>
        <source>(* for all files, txt for all txt files, doc for all doc files, etc.)</source>
        <translation>(* für alle Dateien, txt für alle txt-Dateien, doc für alle doc-Dateien usw.)</translation>
    </message>
    <message>
        <source>Please select folder:</source>
        <translation>Bitte wählen Sie einen Ordner:</translation>
    </message>
    <message>
        <source>Would you like this software to open the folder where these sample files are stored (so that you can view them before working with them)?</source>
        <translation>Soll der Ordner mit den Beispieldateien geöffnet werden (damit Sie sie vor der Bearbeitung ansehen können)?</translation>
    </message>
    <message>
        <source>Processing file: </source>
        <translation>Bearbeite Datei: </translation>
    </message>
    <message>
        <source>No files added.</source>
        <translation>Keine Dateien hinzugefügt.</translation>
    </message>
    <message>
        <source>Processing: </source>
        <translation>Bearbeite: </translation>
    </message>
    <message>
        <source>1 picture was not written.</source>
        <translation>1 Bild wurde nicht geschrieben.</translation>
    </message>
    <message>
        <source>%1 pictures were not written.</source>
        <translation>%1 Bilder wurden nicht geschrieben.</translation>
    </message>
    <message>
        <source>Done.</source>
        <translation>Fertig.</translation>
    </message>
    <message>
        <source>Please wait.. </source>
        <translation>Bitte warten.. </translation>
    </message>
</context>
<context>
    <name>trimora::PreviewPane</name>
    <message>
        <source>pages</source>
        <translation>Seiten</translation>
    </message>
    <message>
        <source>entries</source>
        <translation>Einträgen</translation>
    </message>
    <message>
        <source>frames</source>
        <translation>Einzelbildern</translation>
    </message>
    <message>
        <source> (the first of %1 %2)</source>
        <translation> (das erste von %1 %2)</translation>
    </message>
    <message>
        <source>all blank: written whole</source>
        <translation>ganz leer: wird unverändert geschrieben</translation>
    </message>
    <message>
        <source>nothing to trim</source>
        <translation>nichts abzuschneiden</translation>
    </message>
    <message>
        <source>source %1 → result %2</source>
        <translation>Quelle %1 → Ergebnis %2</translation>
    </message>
    <message>
        <source>Preview</source>
        <translation>Vorschau</translation>
    </message>
    <message>
        <source>Select a picture in the list to see its trim.</source>
        <translation>Wählen Sie ein Bild in der Liste, um seinen Zuschnitt zu sehen.</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Anhalten</translation>
    </message>
    <message>
        <source>End the run after the picture being written.</source>
        <translation>Den Lauf nach dem Bild beenden, das gerade geschrieben wird.</translation>
    </message>
    <message>
        <source>Open Output Folder</source>
        <translation>Ausgabeordner öffnen</translation>
    </message>
    <message>
        <source>Working out the trim of %1 …</source>
        <translation>Ermittle den Zuschnitt von %1 …</translation>
    </message>
</context>
<context>
    <name>trimora::RunSummary</name>
    <message>
        <source>%1 written</source>
        <translation>%1 geschrieben</translation>
    </message>
    <message>
        <source>%1 kept (already in the output folder)</source>
        <translation>%1 belassen (schon im Ausgabeordner)</translation>
    </message>
    <message>
        <source>%1 not written (result name taken by an earlier picture)</source>
        <translation>%1 nicht geschrieben (Ergebnisname von einem früheren Bild belegt)</translation>
    </message>
    <message>
        <source>%1 passed over (not pictures)</source>
        <translation>%1 übergangen (keine Bilder)</translation>
    </message>
    <message>
        <source>%1 failed</source>
        <translation>%1 fehlgeschlagen</translation>
    </message>
    <message>
        <source>%1 not written (the output folder was lost)</source>
        <translation>%1 nicht geschrieben (der Ausgabeordner ging verloren)</translation>
    </message>
    <message>
        <source>%1 not written (the run was stopped)</source>
        <translation>%1 nicht geschrieben (der Lauf wurde angehalten)</translation>
    </message>
    <message>
        <source>These results already existed in the output folder and were kept unchanged:</source>
        <translation>Diese Ergebnisse lagen schon im Ausgabeordner und blieben unverändert:</translation>
    </message>
    <message>
        <source>Not written, because an earlier picture of this run has the same result name:</source>
        <translation>Nicht geschrieben, weil ein früheres Bild dieses Laufs denselben Ergebnisnamen hat:</translation>
    </message>
    <message>
        <source>Passed over, not pictures:</source>
        <translation>Übergangen, keine Bilder:</translation>
    </message>
    <message>
        <source>Failed:</source>
        <translation>Fehlgeschlagen:</translation>
    </message>
    <message>
        <source>Not written, because the run stopped first:</source>
        <translation>Nicht geschrieben, weil der Lauf vorher angehalten wurde:</translation>
    </message>
</context>
</TS>
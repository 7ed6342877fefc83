<?xml version='1.0' encoding='utf-8'?>
<TS version="2.1" language="de_DE">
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
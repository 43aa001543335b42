<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>TfrmHelp</name>
    <message>
        <source>Page</source>
        <translation>Seite</translation>
    </message>
    <message>
        <source>Buttons</source>
        <translation>Schaltflächen</translation>
    </message>
    <message>
        <source>Don&apos;t Show This Screen On Startup</source>
        <translation>Beim Start nicht mehr anzeigen</translation>
    </message>
    <message>
        <source>Don&apos;t Show This</source>
        <translation>Beim Start nicht</translation>
    </message>
    <message>
        <source>Screen On Startup</source>
        <translation>mehr anzeigen</translation>
    </message>
    <message>
        <source>Print</source>
        <translation>Drucken</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Zurück</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>Weiter</translation>
    </message>
    <message>
        <source>Close</source>
        <translation variants="yes">
            <lengthvariant>Schließen</lengthvariant>
            <lengthvariant>Schließ.</lengthvariant>
        </translation>
    </message>
</context>
<context>
    <name>brv::Accessibility</name>
    <message>
        <source>Go to page %1</source>
        <translation>Zu Seite %1 wechseln</translation>
    </message>
    <message>
        <source>Picture</source>
        <translation>Bild</translation>
    </message>
    <message>
        <source>link, %1</source>
        <translation>Link, %1</translation>
    </message>
    <message>
        <source>Page %1 of the tour</source>
        <translation>Seite %1 der Tour</translation>
    </message>
</context>
<context>
    <name>brv::Pictures</name>
    <message>
        <source>The picture file &quot;%1&quot; cannot be opened</source>
        <translation>Die Bilddatei „%1“ lässt sich nicht öffnen</translation>
    </message>
    <message>
        <source>The picture file &quot;%1&quot; is not a valid bitmap</source>
        <translation>Die Bilddatei „%1“ ist keine gültige Bitmap</translation>
    </message>
    <message>
        <source>The picture file &quot;%1&quot; is too large: %2 x %3 pixels take %4.%5 MB, and a picture may take at most %6 MB</source>
        <translation>Die Bilddatei „%1“ ist zu groß: %2 × %3 Pixel belegen %4,%5 MB, ein Bild darf höchstens %6 MB belegen</translation>
    </message>
</context>
<context>
    <name>brv::Printing</name>
    <message>
        <source>There is no default printer currently selected</source>
        <translation>Derzeit ist kein Standarddrucker ausgewählt</translation>
    </message>
    <message>
        <source>Printer selected is not valid</source>
        <translation>Der ausgewählte Drucker ist ungültig</translation>
    </message>
    <message>
        <source>Printing in progress</source>
        <translation>Es wird bereits gedruckt</translation>
    </message>
    <message>
        <source>Out of memory</source>
        <translation>Nicht genügend Arbeitsspeicher</translation>
    </message>
</context>
</TS>

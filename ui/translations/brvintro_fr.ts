<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr">
<context>
    <name>TfrmHelp</name>
    <message>
        <source>Page</source>
        <translation>Page</translation>
    </message>
    <message>
        <source>Buttons</source>
        <translation>Boutons</translation>
    </message>
    <message>
        <source>Don&apos;t Show This Screen On Startup</source>
        <translation>Ne plus afficher au démarrage</translation>
    </message>
    <message>
        <source>Don&apos;t Show This</source>
        <translation>Ne plus afficher</translation>
    </message>
    <message>
        <source>Screen On Startup</source>
        <translation>au démarrage</translation>
    </message>
    <message>
        <source>Print</source>
        <translation variants="yes">
            <lengthvariant>Imprimer</lengthvariant>
            <lengthvariant>Imprim.</lengthvariant>
        </translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Retour</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>Suivant</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Fermer</translation>
    </message>
</context>
<context>
    <name>brv::Accessibility</name>
    <message>
        <source>Go to page %1</source>
        <translation>Aller à la page %1</translation>
    </message>
    <message>
        <source>Picture</source>
        <translation>Image</translation>
    </message>
    <message>
        <source>link, %1</source>
        <translation>lien, %1</translation>
    </message>
    <message>
        <source>Page %1 of the tour</source>
        <translation>Page %1 de la visite</translation>
    </message>
</context>
<context>
    <name>brv::Pictures</name>
    <message>
        <source>The picture file &quot;%1&quot; cannot be opened</source>
        <translation>Le fichier d&apos;image « %1 » ne peut pas être ouvert</translation>
    </message>
    <message>
        <source>The picture file &quot;%1&quot; is not a valid bitmap</source>
        <translation>Le fichier d&apos;image « %1 » n&apos;est pas une image bitmap valide</translation>
    </message>
    <message>
        <source>The picture file &quot;%1&quot; is too large: %2 x %3 pixels take %4.%5 MB, and a picture may take at most %6 MB</source>
        <translation>Le fichier d&apos;image « %1 » est trop grand : %2 × %3 pixels occupent %4,%5 Mo, et une image peut occuper au plus %6 Mo</translation>
    </message>
</context>
<context>
    <name>brv::Printing</name>
    <message>
        <source>There is no default printer currently selected</source>
        <translation>Aucune imprimante par défaut n&apos;est sélectionnée</translation>
    </message>
    <message>
        <source>Printer selected is not valid</source>
        <translation>L&apos;imprimante sélectionnée n&apos;est pas valide</translation>
    </message>
    <message>
        <source>Printing in progress</source>
        <translation>Impression en cours</translation>
    </message>
    <message>
        <source>Out of memory</source>
        <translation>Mémoire insuffisante</translation>
    </message>
</context>
</TS>
